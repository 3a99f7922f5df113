// Placeholder until the solver framework lands.

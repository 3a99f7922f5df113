// Placeholder until the pool mining core lands.

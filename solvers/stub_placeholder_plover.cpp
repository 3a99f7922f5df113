// Temporary: replaced when the solver framework lands.
#include <stdexcept>
#include "solvers/SolverMakers.h"
ISolver* NewCPUSolverPlover(int) { throw std::runtime_error("not built yet"); }

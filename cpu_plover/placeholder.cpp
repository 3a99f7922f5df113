// Temporary: replaced when the portable back-end lands.
#include <stdexcept>
#include "solvers/SolverMakers.h"
ISolver* NewCPUSolverPlover(int) { throw std::runtime_error("cpu_plover not built yet"); }

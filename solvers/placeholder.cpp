// Temporary: replaced when the solver framework lands.
#include <stdexcept>
#include "solvers/SolverMakers.h"
ISolver* NewCUDASolverPlover(int, int) { throw std::runtime_error("not built yet"); }
ISolver* NewOPENCLSolverTamarack() { throw std::runtime_error("not built yet"); }
ISolver* NewOPENCLSolverWREN() { throw std::runtime_error("not built yet"); }

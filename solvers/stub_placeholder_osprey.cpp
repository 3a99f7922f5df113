// Temporary: replaced when the solver framework lands.
#include <stdexcept>
#include "solvers/SolverMakers.h"
ISolver* NewCUDASolverOsprey(int, int, int, int) { throw std::runtime_error("not built yet"); }
bool cuda_solver_built() { return false; }
void print_cuda_info() {}

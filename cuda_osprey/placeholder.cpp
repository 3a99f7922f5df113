// Temporary: replaced when the CUDA back-end lands.
#include <stdexcept>
#include "solvers/SolverMakers.h"
ISolver* NewCUDASolverOsprey(int, int, int, int) { throw std::runtime_error("cuda_osprey not built yet"); }
bool cuda_solver_built() { return true; }
void print_cuda_info() {}

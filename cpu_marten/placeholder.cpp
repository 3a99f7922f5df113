// Temporary: replaced when the AVX back-end lands.
#include <stdexcept>
#include "solvers/SolverMakers.h"
ISolver* NewCPUSolverMarten(int) { throw std::runtime_error("cpu_marten not built yet"); }

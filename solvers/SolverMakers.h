#ifndef MORAINE_SOLVERS_SOLVERMAKERS_H
#define MORAINE_SOLVERS_SOLVERMAKERS_H

#include <cstddef>
#include <string>

#include "solvers/ISolver.h"

// The seam between the factory and the back-ends. Each function is defined by
// exactly one library: the real back-end or its stub. Which one an executable
// gets is decided by its link line in the top-level CMakeLists.txt.
// Each returns a new solver owned by the caller; a constructor that throws
// releases everything it took.

// cpu_marten/ (always real).
ISolver* NewCPUSolverMarten(int use_avx2);
// cpu_plover/ (real) or solvers/ stub "cpu_plover_STUB".
ISolver* NewCPUSolverPlover(int use_avx2);
// The memory one solver of that CPU back-end works in once started, in bytes;
// 0 for the stub, which takes none. Known before any solver is made, so that
// a solver count the machine cannot hold is refused up front.
std::size_t CPUSolverMartenWorkArea();
std::size_t CPUSolverPloverWorkArea();
// cuda_osprey/ (real) or solvers/ stub "cuda_osprey_STUB". blocks or
// threads_per_block of 0 or less keep the back-end's own value.
ISolver* NewCUDASolverOsprey(int platform_id, int device_id, int blocks, int threads_per_block);
// Always stubs, in solvers/.
ISolver* NewCUDASolverPlover(int blocks, int threads_per_block);
ISolver* NewOPENCLSolverTamarack();
ISolver* NewOPENCLSolverWREN();

// True when the executable links the real CUDA back-end.
bool cuda_solver_built();
// The CUDA device list of -ci, on standard output; an empty body without the
// real CUDA back-end. Throws std::runtime_error on a CUDA failure.
void print_cuda_info();

#endif

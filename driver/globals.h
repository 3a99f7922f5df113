#ifndef MORAINE_DRIVER_GLOBALS_H
#define MORAINE_DRIVER_GLOBALS_H

#include "driver/options.h"

class MinerFactory;

// Process-wide choices, set once by main before any solver exists.
extern int use_avx;       // the AVX solver core may run
extern int use_avx2;      // its AVX2 variant may run
extern int use_old_cuda;  // 0: CUDASolverOsprey, else CUDASolverPlover
extern int use_old_wren;  // 0: OPENCLSolverTamarack; nothing sets it
extern int cuda_enabled[kMaxCudaDevices];
extern int cuda_blocks[kMaxCudaDevices];
extern int cuda_tpb[kMaxCudaDevices];
extern int opencl_enabled[kMaxCudaDevices];
extern int opencl_threads[kMaxCudaDevices];

// The one solver factory, made by main and never freed. The mining mode
// releases the solvers through it after an interrupt.
extern MinerFactory* _MinerFactory;

// Copies the CUDA choices of the command line into the globals above.
void apply_cuda_settings(const Settings& settings);

#endif

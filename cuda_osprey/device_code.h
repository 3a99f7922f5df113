#ifndef MORAINE_CUDA_OSPREY_DEVICE_CODE_H
#define MORAINE_CUDA_OSPREY_DEVICE_CODE_H

// Qualifier for small helpers that both the kernels and host code call. Under
// nvcc they are host+device; under g++ (host code, or the kernels on the CPU
// execution layer) plain inline functions.

#include <math.h>

#if defined(__CUDACC__)
#define OSPREY_HD __host__ __device__ __forceinline__
#else
#define OSPREY_HD inline
#endif

#endif

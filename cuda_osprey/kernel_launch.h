#ifndef MORAINE_CUDA_OSPREY_KERNEL_LAUNCH_H
#define MORAINE_CUDA_OSPREY_KERNEL_LAUNCH_H

// The one wrapper through which host code queues a kernel: on the GPU under
// nvcc, on the CPU execution layer under g++. Returns the queuing status
// (0 when the launch was accepted) so that a refused launch is never mistaken
// for a solve without solutions.

#if defined(__CUDACC__)
#include <cuda_runtime.h>
#define OSPREY_UNROLL _Pragma("unroll")
#else
#include "cuda_osprey/cpu_layer/cuda_on_cpu.h"
#define OSPREY_UNROLL
#endif

namespace osprey {

template <typename... P, typename... A>
int queue_launch(void (*kernel)(P...), unsigned grid, unsigned block, A... args) {
#if defined(__CUDACC__)
    kernel<<<grid, block>>>(args...);
    return int(cudaGetLastError());
#else
    return cuda_on_cpu::launch(grid, block, kernel, args...);
#endif
}

}  // namespace osprey

#endif

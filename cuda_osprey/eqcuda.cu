// The GPU build of the kernel set; registered with the CUDA runtime at start-up.
#include "cuda_osprey/gpu_kernels.h"
#include "cuda_osprey/kernels.cuh"

int osprey::gpu_queue_kernel(kernel_set set, int order, void* area) {
    return queue_kernel_of_set(set, order, area);
}

#ifndef MORAINE_CUDA_OSPREY_GPU_KERNELS_H
#define MORAINE_CUDA_OSPREY_GPU_KERNELS_H

#include "cuda_osprey/launch_table.h"

namespace osprey {

// Queues kernel `order` of `set` on the GPU (eqcuda.cu); the launch status.
int gpu_queue_kernel(kernel_set set, int order, void* area);

}  // namespace osprey

#endif

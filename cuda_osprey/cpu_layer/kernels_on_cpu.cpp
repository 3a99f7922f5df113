// The kernel set compiled by g++ against the CPU execution layer.
#include "cuda_osprey/cpu_layer/cpu_device.h"
#include "cuda_osprey/cpu_layer/cuda_on_cpu.h"
#include "cuda_osprey/kernels.cuh"

int osprey::cpu_layer_queue_kernel(kernel_set set, int order, void* area) {
    return queue_kernel_of_set(set, order, area);
}

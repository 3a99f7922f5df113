#ifndef MORAINE_CUDA_OSPREY_CPU_LAYER_CPU_DEVICE_H
#define MORAINE_CUDA_OSPREY_CPU_LAYER_CPU_DEVICE_H

// A device_api whose one "GPU" is the CPU execution layer: device memory is
// host memory, copies and memsets are immediate, and every kernel runs to its
// end inside queue_kernel (so the stream order holds trivially).

#include <string>

#include "cuda_osprey/device_api.h"

namespace osprey {

// Queues (runs) kernel `order` of `set` on the CPU layer.
int cpu_layer_queue_kernel(kernel_set set, int order, void* area);

class cpu_layer_device : public device_api {
  public:
    // The latest device allocation, so tests can read the kernels' counters.
    void* last_allocation = nullptr;

    std::string error_string(int status) override;
    int get_device_count(int* count) override;
    int get_device_properties(device_properties* properties, int device) override;
    int set_device(int device) override;
    int device_reset() override;
    int set_device_flags(unsigned flags) override;
    int malloc_device(void** area, size_t bytes) override;
    int free_device(void* area) override;
    int copy_to_device(void* dst, const void* src, size_t bytes) override;
    int copy_to_host(void* dst, const void* src, size_t bytes) override;
    int memset_device(void* dst, int value, size_t bytes) override;
    int queue_kernel(kernel_set set, int order, void* area) override;
    int cu_device_get(int* device, int ordinal) override;
    int cu_ctx_create(void** context, unsigned flags, int device) override;
    int cu_ctx_push_current(void* context) override;
    int cu_ctx_destroy(void* context) override;
};

}  // namespace osprey

#endif

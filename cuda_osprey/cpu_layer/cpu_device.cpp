#include "cuda_osprey/cpu_layer/cpu_device.h"

#include <cstdlib>
#include <cstring>

namespace osprey {

namespace {
constexpr int kInvalidDevice = 101;   // cudaErrorInvalidDevice
constexpr int kMemoryAllocation = 2;  // cudaErrorMemoryAllocation
int driver_context_tag;               // what driver contexts point at
}  // namespace

std::string cpu_layer_device::error_string(int status) {
    switch (status) {
        case 0:
            return "no error";
        case kMemoryAllocation:
            return "out of memory";
        case 9:
            return "invalid configuration argument";
        case kInvalidDevice:
            return "invalid device ordinal";
        default:
            return "unknown error";
    }
}

int cpu_layer_device::get_device_count(int* count) {
    *count = 1;
    return 0;
}

int cpu_layer_device::get_device_properties(device_properties* properties, int device) {
    if (device != 0) return kInvalidDevice;
    properties->name = "CPU execution layer";
    properties->major = 8;
    properties->minor = 9;
    properties->multiprocessors = 4;
    return 0;
}

int cpu_layer_device::set_device(int device) {
    return device == 0 ? 0 : kInvalidDevice;
}
int cpu_layer_device::device_reset() {
    return 0;
}
int cpu_layer_device::set_device_flags(unsigned) {
    return 0;
}

int cpu_layer_device::malloc_device(void** area, size_t bytes) {
    *area = std::aligned_alloc(256, (bytes + 255) / 256 * 256);
    last_allocation = *area;
    return *area ? 0 : kMemoryAllocation;
}

int cpu_layer_device::free_device(void* area) {
    std::free(area);
    return 0;
}

int cpu_layer_device::copy_to_device(void* dst, const void* src, size_t bytes) {
    std::memcpy(dst, src, bytes);
    return 0;
}

int cpu_layer_device::copy_to_host(void* dst, const void* src, size_t bytes) {
    std::memcpy(dst, src, bytes);
    return 0;
}

int cpu_layer_device::memset_device(void* dst, int value, size_t bytes) {
    std::memset(dst, value, bytes);
    return 0;
}

int cpu_layer_device::queue_kernel(kernel_set set, int order, void* area) {
    return cpu_layer_queue_kernel(set, order, area);
}

int cpu_layer_device::cu_device_get(int* device, int ordinal) {
    if (ordinal != 0) return kInvalidDevice;
    *device = 0;
    return 0;
}

int cpu_layer_device::cu_ctx_create(void** context, unsigned, int) {
    *context = &driver_context_tag;
    return 0;
}

int cpu_layer_device::cu_ctx_push_current(void*) {
    return 0;
}
int cpu_layer_device::cu_ctx_destroy(void*) {
    return 0;
}

}  // namespace osprey

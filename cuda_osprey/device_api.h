#ifndef MORAINE_CUDA_OSPREY_DEVICE_API_H
#define MORAINE_CUDA_OSPREY_DEVICE_API_H

// The narrow seam between the CUDA solver's host code and a device: the CUDA
// runtime and driver calls it makes, and the queuing of its kernels. The
// program uses the CUDA runtime behind it; tests put the CPU execution layer
// or a scripted fake there.
//
// Every call returns a status: 0 for success, otherwise a CUDA runtime error
// code (driver calls: a driver result code).

#include <cstddef>
#include <string>

#include "cuda_osprey/launch_table.h"

namespace osprey {

struct device_properties {
    std::string name;
    int major = 0;
    int minor = 0;
    int multiprocessors = 0;
};

class device_api {
  public:
    virtual ~device_api() = default;

    // The runtime's text for a runtime status.
    virtual std::string error_string(int status) = 0;

    virtual int get_device_count(int* count) = 0;
    virtual int get_device_properties(device_properties* properties, int device) = 0;
    virtual int set_device(int device) = 0;
    virtual int device_reset() = 0;
    virtual int set_device_flags(unsigned flags) = 0;
    virtual int malloc_device(void** area, size_t bytes) = 0;
    virtual int free_device(void* area) = 0;
    virtual int copy_to_device(void* device_dst, const void* host_src, size_t bytes) = 0;
    virtual int copy_to_host(void* host_dst, const void* device_src, size_t bytes) = 0;
    virtual int memset_device(void* device_dst, int value, size_t bytes) = 0;
    // Queues kernel `order` (0..9) of `set` on the current stream; the status
    // tells whether the launch was accepted.
    virtual int queue_kernel(kernel_set set, int order, void* area) = 0;

    // Driver API: cuDeviceGet, cuCtxCreate_v2, cuCtxPushCurrent_v2, cuCtxDestroy_v2.
    virtual int cu_device_get(int* device, int ordinal) = 0;
    virtual int cu_ctx_create(void** context, unsigned flags, int device) = 0;
    virtual int cu_ctx_push_current(void* context) = 0;
    virtual int cu_ctx_destroy(void* context) = 0;
};

// The device layer the back-end talks to: the CUDA runtime unless a test
// installed another one.
device_api& active_device_api();
// Installs `api` for every later call (nullptr restores the CUDA runtime).
// Not thread-safe: set it before any solver exists.
void use_device_api(device_api* api);

// The CUDA runtime and driver (defined in the library that links CUDA).
device_api& cuda_runtime_device_api();

// For a failed runtime call (status != 0) throws std::runtime_error with
// "CUDA error '<api's text>' in func '<func>' line <line>", cut to 510
// characters; does nothing for 0.
void check_runtime(device_api& api, int status, const char* func, int line);

}  // namespace osprey

#endif

// The device layer of the program: the CUDA runtime (linked statically) and
// the few driver functions it needs, reached through the runtime's driver entry
// points at first use, so the program starts on machines without a driver.
#include <cuda_runtime.h>

#include <mutex>

#include "cuda_osprey/device_api.h"
#include "cuda_osprey/gpu_kernels.h"

namespace osprey {

namespace {

// The driver ABI of the versioned symbols the solver uses.
using cu_result = int;
using cu_device_get_fn = cu_result (*)(int*, int);              // cuDeviceGet, v2000
using cu_ctx_create_fn = cu_result (*)(void**, unsigned, int);  // cuCtxCreate_v2, v3020
using cu_ctx_fn = cu_result (*)(void*);           // cuCtxPushCurrent_v2 / cuCtxDestroy_v2, v4000
constexpr cu_result kDriverSymbolNotFound = 500;  // CUDA_ERROR_NOT_FOUND

struct driver_entry_points {
    cu_device_get_fn device_get = nullptr;
    cu_ctx_create_fn ctx_create = nullptr;
    cu_ctx_fn ctx_push_current = nullptr;
    cu_ctx_fn ctx_destroy = nullptr;
};

template <typename F>
F entry_point(const char* symbol, unsigned version) {
    void* fn = nullptr;
    cudaDriverEntryPointQueryResult found = cudaDriverEntryPointSymbolNotFound;
    if (cudaGetDriverEntryPointByVersion(symbol, &fn, version, cudaEnableDefault, &found) !=
            cudaSuccess ||
        found != cudaDriverEntryPointSuccess)
        return nullptr;
    return reinterpret_cast<F>(fn);
}

const driver_entry_points& driver() {
    static driver_entry_points points;
    static std::once_flag resolved;
    std::call_once(resolved, [] {
        points.device_get = entry_point<cu_device_get_fn>("cuDeviceGet", 2000);
        points.ctx_create = entry_point<cu_ctx_create_fn>("cuCtxCreate", 3020);
        points.ctx_push_current = entry_point<cu_ctx_fn>("cuCtxPushCurrent", 4000);
        points.ctx_destroy = entry_point<cu_ctx_fn>("cuCtxDestroy", 4000);
    });
    return points;
}

class cuda_runtime_api final : public device_api {
  public:
    std::string error_string(int status) override {
        return cudaGetErrorString(cudaError_t(status));
    }
    int get_device_count(int* count) override { return cudaGetDeviceCount(count); }
    int get_device_properties(device_properties* out, int device) override {
        cudaDeviceProp prop{};
        const cudaError_t status = cudaGetDeviceProperties(&prop, device);
        if (status != cudaSuccess) return status;
        out->name = prop.name;
        out->major = prop.major;
        out->minor = prop.minor;
        out->multiprocessors = prop.multiProcessorCount;
        return cudaSuccess;
    }
    int set_device(int device) override { return cudaSetDevice(device); }
    int device_reset() override { return cudaDeviceReset(); }
    int set_device_flags(unsigned flags) override { return cudaSetDeviceFlags(flags); }
    int malloc_device(void** area, size_t bytes) override { return cudaMalloc(area, bytes); }
    int free_device(void* area) override { return cudaFree(area); }
    int copy_to_device(void* dst, const void* src, size_t bytes) override {
        return cudaMemcpy(dst, src, bytes, cudaMemcpyHostToDevice);
    }
    int copy_to_host(void* dst, const void* src, size_t bytes) override {
        return cudaMemcpy(dst, src, bytes, cudaMemcpyDeviceToHost);
    }
    int memset_device(void* dst, int value, size_t bytes) override {
        return cudaMemset(dst, value, bytes);
    }
    int queue_kernel(kernel_set set, int order, void* area) override {
        return gpu_queue_kernel(set, order, area);
    }

    int cu_device_get(int* device, int ordinal) override {
        auto fn = driver().device_get;
        return fn ? fn(device, ordinal) : kDriverSymbolNotFound;
    }
    int cu_ctx_create(void** context, unsigned flags, int device) override {
        auto fn = driver().ctx_create;
        return fn ? fn(context, flags, device) : kDriverSymbolNotFound;
    }
    int cu_ctx_push_current(void* context) override {
        auto fn = driver().ctx_push_current;
        return fn ? fn(context) : kDriverSymbolNotFound;
    }
    int cu_ctx_destroy(void* context) override {
        auto fn = driver().ctx_destroy;
        return fn ? fn(context) : kDriverSymbolNotFound;
    }
};

}  // namespace

device_api& cuda_runtime_device_api() {
    static cuda_runtime_api api;
    return api;
}

}  // namespace osprey

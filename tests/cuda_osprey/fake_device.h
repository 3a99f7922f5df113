#ifndef MORAINE_TESTS_CUDA_OSPREY_FAKE_DEVICE_H
#define MORAINE_TESTS_CUDA_OSPREY_FAKE_DEVICE_H

// A scripted device layer: device memory is host memory, every call is
// recorded, any call can be made to fail with a chosen status, and the result
// block the "kernels" leave is set by the test.

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cuda_osprey/device_api.h"
#include "cuda_osprey/equi.h"

class FakeDevice : public osprey::device_api {
  public:
    // Call names as recorded; fail_at names one of them.
    std::vector<std::string> calls;
    std::map<std::string, int> fail;  // call name -> status to return
    int fail_queue_order = -1;        // queue_kernel of this order fails with fail_queue_status
    int fail_queue_status = 98;       // cudaErrorInvalidDeviceFunction
    std::vector<osprey::device_properties> devices;
    // What the kernels leave in the result block (rows, then count), set by tests.
    std::vector<uint32_t> result_block = std::vector<uint32_t>(osprey::kResultBytes / 4, 0);
    int queued = 0;
    size_t last_memset_bytes = 0;
    std::vector<unsigned char> last_upload;
    int live_driver_contexts = 0;
    int allocations = 0;
    std::string long_error;  // when set, every error text is this

    std::string error_string(int status) override {
        if (!long_error.empty()) return long_error;
        return "fake error " + std::to_string(status);
    }
    int get_device_count(int* count) override {
        if (int s = hit("get_device_count")) return s;
        *count = int(devices.size());
        return 0;
    }
    int get_device_properties(osprey::device_properties* p, int device) override {
        if (int s = hit("get_device_properties")) return s;
        if (device < 0 || device >= int(devices.size())) return 101;
        *p = devices[device];
        return 0;
    }
    int set_device(int) override { return hit("set_device"); }
    int device_reset() override { return hit("device_reset"); }
    int set_device_flags(unsigned flags) override {
        last_flags = flags;
        return hit("set_device_flags");
    }
    int malloc_device(void** area, size_t bytes) override {
        if (int s = hit("malloc_device")) return s;
        *area = ::operator new(bytes);
        ++allocations;
        return 0;
    }
    int free_device(void* area) override {
        hit("free_device");
        ::operator delete(area);
        --allocations;
        return 0;
    }
    int copy_to_device(void* dst, const void* src, size_t bytes) override {
        if (int s = hit("copy_to_device")) return s;
        std::memcpy(dst, src, bytes);
        last_upload.assign(static_cast<const unsigned char*>(src),
                           static_cast<const unsigned char*>(src) + bytes);
        return 0;
    }
    int copy_to_host(void* dst, const void* src, size_t bytes) override {
        if (int s = hit("copy_to_host")) return s;
        (void)src;
        std::memcpy(dst, result_block.data(), bytes);
        return 0;
    }
    int memset_device(void* dst, int value, size_t bytes) override {
        if (int s = hit("memset_device")) return s;
        std::memset(dst, value, bytes);
        last_memset_bytes = bytes;
        return 0;
    }
    int queue_kernel(osprey::kernel_set, int order, void*) override {
        calls.push_back("queue_kernel");
        if (order == fail_queue_order) return fail_queue_status;
        ++queued;
        return 0;
    }
    int cu_device_get(int* device, int ordinal) override {
        if (int s = hit("cu_device_get")) return s;
        *device = ordinal;
        return 0;
    }
    int cu_ctx_create(void** context, unsigned flags, int) override {
        if (int s = hit("cu_ctx_create")) return s;
        last_flags = flags;
        *context = &live_driver_contexts;
        ++live_driver_contexts;
        return 0;
    }
    int cu_ctx_push_current(void*) override { return hit("cu_ctx_push_current"); }
    int cu_ctx_destroy(void*) override {
        hit("cu_ctx_destroy");
        --live_driver_contexts;
        return 0;
    }

    unsigned last_flags = 0;

    int count(const std::string& name) const {
        int n = 0;
        for (const auto& c : calls) n += c == name;
        return n;
    }

  private:
    int hit(const std::string& name) {
        calls.push_back(name);
        auto it = fail.find(name);
        return it == fail.end() ? 0 : it->second;
    }
};

#endif

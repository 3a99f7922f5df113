#include "cuda_osprey/eq_cuda_context.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "solvers/equihash_input.h"
#include "solvers/proof_helpers.h"

std::mutex dev_init;
int dev_init_done[8] = {0, 0, 0, 0, 0, 0, 0, 0};

void setheader(__blake2b_state* state, const char* header, unsigned header_len, const char* nonce,
               unsigned nonce_len) {
    equihash_input_state(state, header, header_len, nonce, nonce_len);
}

void sort_pair(uint32_t* block, uint32_t half_len) {
    bool swapping = false;
    for (uint32_t i = 0; i < half_len; ++i) {
        uint32_t& first = block[i];
        uint32_t& second = block[half_len + i];
        if (!swapping) {
            if (first == second) continue;
            if (first < second) return;
            swapping = true;
        }
        const uint32_t t = first;
        first = second;
        second = t;
    }
}

namespace osprey {

namespace {

constexpr unsigned kBlockingSync =
    4;  // cudaDeviceScheduleBlockingSync / CU_CTX_SCHED_BLOCKING_SYNC
constexpr int kMaxDevices = 8;
constexpr uint32_t kCollisionBits = 20;

[[noreturn]] void throw_driver(int status, const char* func, int line) {
    char text[511];
    std::snprintf(text, sizeof text, "CUDA error DRIVER: '%d' in func '%s' line %d", status, func,
                  line);
    throw std::runtime_error(text);
}

}  // namespace

void check_device_id(int device_id) {
    if (device_id >= 0 && device_id < kMaxDevices) return;
    char text[128];
    std::snprintf(text, sizeof text, "CUDA device #%d cannot be used: device ids are 0 to %d",
                  device_id, kMaxDevices - 1);
    throw std::runtime_error(text);
}

gpu_context::gpu_context(int device_id, const area_layout& layout)
    : device_id_(device_id), layout_(layout), api_(active_device_api()) {
    check_device_id(device_id);
    {
        std::lock_guard<std::mutex> lock(dev_init);
        if (dev_init_done[device_id] == 0) {
            // First context on the device: a clean device, its primary context.
            check_runtime(api_, api_.set_device(device_id), "eq_cuda_context", 1995);
            check_runtime(api_, api_.device_reset(), "eq_cuda_context", 1996);
            check_runtime(api_, api_.set_device_flags(kBlockingSync), "eq_cuda_context", 1997);
        } else {
            // The device already serves a context of this process: one of our own.
            int device = 0;
            int status = api_.cu_device_get(&device, device_id);
            if (status) throw_driver(status, "eq_cuda_context", 2031);
            void* context = nullptr;
            status = api_.cu_ctx_create(&context, kBlockingSync, device);
            if (status) throw_driver(status, "eq_cuda_context", 2032);
            status = api_.cu_ctx_push_current(context);
            if (status) {
                api_.cu_ctx_destroy(context);
                throw_driver(status, "eq_cuda_context", 2033);
            }
            driver_context_ = context;
        }
        ++dev_init_done[device_id];
        counted_ = true;
    }
    void* area = nullptr;
    if (api_.malloc_device(&area, layout_.area_bytes) != 0 || area == nullptr) {
        release();
        throw std::runtime_error("CUDA: failed to alloc memory");
    }
    device_area_ = static_cast<unsigned char*>(area);
    host_results_ = new (std::nothrow) uint32_t[kResultBytes / 4];
    if (host_results_ == nullptr) {
        release();
        throw std::runtime_error("CUDA: failed to alloc host memory");
    }
}

gpu_context::~gpu_context() {
    release();
}

void gpu_context::release() noexcept {
    delete[] host_results_;
    host_results_ = nullptr;
    if (device_area_) api_.free_device(device_area_);
    device_area_ = nullptr;
    if (driver_context_) api_.cu_ctx_destroy(driver_context_);
    if (counted_) {
        std::lock_guard<std::mutex> lock(dev_init);
        // The device is reset only once no context of this process uses it.
        if (--dev_init_done[device_id_] == 0) {
            if (driver_context_) api_.set_device(device_id_);
            api_.device_reset();
        }
        counted_ = false;
    }
    driver_context_ = nullptr;
}

void gpu_context::solve(const char* header, unsigned int header_len, const char* nonce,
                        unsigned int nonce_len, const CancelRequested& cancel_requested,
                        const SolutionFound& solution_found, const HashDone& hash_done) {
    // The kernels hash exactly a 108-byte header prefix and a 32-byte nonce.
    if (header_len != 108 || nonce_len != 32)
        throw std::runtime_error(
            "cuda_osprey: the Equihash input must be a 108-byte header and a 32-byte nonce");

    blake2b_state state;
    setheader(&state, header, header_len, nonce, nonce_len);
    // Nonce bytes 20..31 (input bytes 128..139) and the chaining value, in one copy.
    unsigned char staging[16 + 64] = {};
    std::memcpy(staging, nonce + 20, 12);
    std::memcpy(staging + 16, state.h, 64);
    check_runtime(api_,
                  api_.copy_to_device(device_area_ + layout_.tail_offset, staging, sizeof staging),
                  "solve", 2069);
    check_runtime(api_,
                  api_.memset_device(device_area_ + layout_.counter_offset, 0,
                                     layout_.counter_bytes + kResultBytes),
                  "solve", 2071);

    for (int order = 0; order < kKernelCount; ++order) {
        check_runtime(api_, api_.queue_kernel(layout_.set, order, device_area_), "solve", 2080);
        // Polled once, after digit_3 is queued: the queued kernels still run.
        if (order == 3 && cancel_requested()) return;
    }

    check_runtime(
        api_, api_.copy_to_host(host_results_, device_area_ + layout_.result_offset, kResultBytes),
        "solve", 2095);

    const uint32_t count = host_results_[kMaxProofs * kProofSize];
    for (uint32_t s = 0; s < count && s < kMaxProofs; ++s) {
        uint32_t* row = host_results_ + s * kProofSize;
        if (duped(row)) continue;
        for (uint32_t level = 0; level < 9; ++level)
            for (uint32_t i = 0; i < kProofSize; i += 2u << level) sort_pair(row + i, 1u << level);
        std::vector<uint32_t> indices(row, row + kProofSize);
        solution_found(indices, kCollisionBits, nullptr);
    }
    hash_done();
}

}  // namespace osprey

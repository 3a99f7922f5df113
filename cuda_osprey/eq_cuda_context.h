#ifndef MORAINE_CUDA_OSPREY_EQ_CUDA_CONTEXT_H
#define MORAINE_CUDA_OSPREY_EQ_CUDA_CONTEXT_H

// A GPU context: the device set-up, the device area of one kernel-set
// instance and the host result buffer of one CUDA solver, and its solve
// pipeline (host BLAKE2b of the first block, ten kernels, read-back,
// duplicate check and canonical order).

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <type_traits>

#include "core/blake2b.h"
#include "cuda_osprey/device_api.h"
#include "cuda_osprey/equi.h"
#include "cuda_osprey/packers.h"
#include "solvers/ISolver.h"

// Serialises device set-up and every access to dev_init_done.
extern std::mutex dev_init;
// Live contexts per device id 0..7 (under dev_init).
extern int dev_init_done[8];

// Initialises `state` with the Equihash(200,9) parameter block and absorbs
// header and nonce.
void setheader(__blake2b_state* state, const char* header, unsigned header_len, const char* nonce,
               unsigned nonce_len);

// Swaps the two halves of block[0 .. 2 half_len) when the second is
// lexicographically smaller (unsigned).
void sort_pair(uint32_t* block, uint32_t half_len);

class eq_cuda_context_interface {
  public:
    virtual ~eq_cuda_context_interface() {}
    virtual void solve(const char* header, unsigned int header_len, const char* nonce,
                       unsigned int nonce_len, CancelRequested cancel_requested,
                       SolutionFound solution_found, HashDone hash_done) {
        (void)header, (void)header_len, (void)nonce, (void)nonce_len;
        (void)cancel_requested, (void)solution_found, (void)hash_done;
    }
};

namespace osprey {

// Throws "CUDA device #<id> cannot be used: device ids are 0 to 7" for an id
// outside dev_init_done.
void check_device_id(int device_id);

// Where the host-visible regions of an instance's device area lie.
struct area_layout {
    kernel_set set;
    size_t area_bytes;
    size_t tail_offset;     // input tail (16 bytes), directly followed by the chaining value
    size_t counter_offset;  // counter block, directly followed by the result block
    size_t counter_bytes;
    size_t result_offset;
};

template <uint32_t RB, uint32_t SM>
constexpr area_layout layout_of(kernel_set set) {
    using E = equi<RB, SM>;
    static_assert(offsetof(E, chaining) == offsetof(E, input_tail) + 16,
                  "tail then chaining value");
    static_assert(offsetof(E, counters) == offsetof(E, chaining) + 64,
                  "chaining value then counters");
    static_assert(offsetof(E, proofs) == offsetof(E, counters) + sizeof(E::counters),
                  "counters then results");
    static_assert(offsetof(E, nproofs) == offsetof(E, proofs) + 18432, "result count after 9 rows");
    return area_layout{set,
                       sizeof(E),
                       offsetof(E, input_tail),
                       offsetof(E, counters),
                       sizeof(E::counters),
                       offsetof(E, proofs)};
}

// The instance-independent work of a context.
class gpu_context {
  public:
    gpu_context(int device_id, const area_layout& layout);
    ~gpu_context();
    gpu_context(const gpu_context&) = delete;
    gpu_context& operator=(const gpu_context&) = delete;

    void solve(const char* header, unsigned int header_len, const char* nonce,
               unsigned int nonce_len, const CancelRequested& cancel_requested,
               const SolutionFound& solution_found, const HashDone& hash_done);

  private:
    void release() noexcept;

    int device_id_;
    area_layout layout_;
    device_api& api_;
    unsigned char* device_area_ = nullptr;
    uint32_t* host_results_ = nullptr;
    void* driver_context_ = nullptr;
    bool counted_ = false;
};

}  // namespace osprey

template <uint32_t RB, uint32_t SM, uint32_t SSM, uint32_t THREADS, typename PACKER>
class eq_cuda_context : public eq_cuda_context_interface {
    static constexpr osprey::kernel_set set_of() {
        return RB == 9 ? osprey::kernel_set::cantor_9_1248 : osprey::kernel_set::default_8_640;
    }
    static_assert((RB == 9 && SM == 1248 && SSM == 12 && THREADS == 640 &&
                   std::is_same<PACKER, packer_cantor>::value) ||
                      (RB == 8 && SM == 640 && SSM == 12 && THREADS == 512 &&
                       std::is_same<PACKER, packer_default>::value),
                  "the module holds two kernel sets only");

  public:
    explicit eq_cuda_context(int device_id)
        : core_(device_id, osprey::layout_of<RB, SM>(set_of())) {}
    void solve(const char* header, unsigned int header_len, const char* nonce,
               unsigned int nonce_len, CancelRequested cancel_requested,
               SolutionFound solution_found, HashDone hash_done) override {
        core_.solve(header, header_len, nonce, nonce_len, cancel_requested, solution_found,
                    hash_done);
    }

  private:
    osprey::gpu_context core_;
};

#endif

#ifndef MORAINE_CUDA_OSPREY_LAUNCH_TABLE_H
#define MORAINE_CUDA_OSPREY_LAUNCH_TABLE_H

// The fixed launch geometry of the ten kernels, in queue order. It depends only
// on the rest bits RB and the block size of digit_2..digit_5, never on -cb/-ct.

#include <cstdint>

namespace osprey {

constexpr int kKernelCount = 10;

struct launch_shape {
    uint32_t grid;
    uint32_t block;
};

template <uint32_t RB, uint32_t THREADS>
constexpr launch_shape kernel_shape(int order) {
    return order == 0   ? launch_shape{8192, 128}  // digit_first: one thread per leaf pair
           : order == 1 ? launch_shape{4096, 512}  // digit_1
           : order <= 5 ? launch_shape{1u << (20 - RB), THREADS}   // digit_2..digit_5
           : order <= 8 ? launch_shape{1u << (20 - RB), 1u << RB}  // digit_6..digit_8
                        : launch_shape{4096, 128};                 // digit_last_wdc
}

// The two kernel sets the module holds.
enum class kernel_set : int { cantor_9_1248 = 1, default_8_640 = 2 };

}  // namespace osprey

#endif

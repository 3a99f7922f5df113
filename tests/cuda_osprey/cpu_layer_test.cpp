// The CPU execution layer itself: indices, per-block shared memory, barriers
// that really wait for the whole block (and whose absence shows), atomics across parallel blocks,
// and refused launch configurations.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "cuda_osprey/cpu_layer/cuda_on_cpu.h"

namespace {

// Each thread writes its place; no barrier.
__global__ void record_places(unsigned* out) {
    const unsigned i = blockIdx.x * blockDim.x + threadIdx.x;
    out[4 * i] = threadIdx.x;
    out[4 * i + 1] = blockIdx.x;
    out[4 * i + 2] = blockDim.x;
    out[4 * i + 3] = gridDim.x;
    // A one-dimensional launch: the other indices are 0, the other sizes 1.
    if (threadIdx.y | threadIdx.z | blockIdx.y | blockIdx.z || blockDim.y != 1 || blockDim.z != 1 ||
        gridDim.y != 1 || gridDim.z != 1)
        out[4 * i] = ~0u;
}

// Reverses each block's slice through shared memory; without a working barrier
// threads would read slots not yet written.
__global__ void reverse_in_block(const unsigned* in, unsigned* out) {
    __shared__ unsigned tile[256];
    const unsigned t = threadIdx.x, base = blockIdx.x * blockDim.x;
    tile[t] = in[base + t];
    __syncthreads();
    out[base + t] = tile[blockDim.x - 1 - t];
}

// Each thread reads the slot `shift` places away (its own at the block's
// edge), after the barrier or without it.
template <bool Barrier>
__global__ void read_neighbour(const unsigned* in, unsigned* out, int shift) {
    __shared__ unsigned tile[64];
    const unsigned t = threadIdx.x, base = blockIdx.x * blockDim.x;
    tile[t] = in[base + t];
    if (Barrier) __syncthreads();
    const int from = int(t) + shift;
    out[base + t] = tile[from >= 0 && from < int(blockDim.x) ? unsigned(from) : t];
}

// A block-wide tree sum in shared memory, with a barrier inside a loop.
__global__ void block_sums(const unsigned* in, unsigned* sums) {
    __shared__ unsigned partial[128];
    const unsigned t = threadIdx.x;
    partial[t] = in[blockIdx.x * blockDim.x + t];
    __syncthreads();
    for (unsigned stride = blockDim.x / 2; stride > 0; stride /= 2) {
        if (t < stride) partial[t] += partial[t + stride];
        __syncthreads();
    }
    if (t == 0) sums[blockIdx.x] = partial[0];
}

// Some threads end early while the others still meet at barriers.
__global__ void early_exit(unsigned* counter, unsigned* after) {
    if (threadIdx.x % 2) return;
    atomicAdd(counter, 1u);
    __syncthreads();
    __syncthreads();
    atomicAdd(after, 1u);
}

__global__ void count_all(unsigned* counter, unsigned* bits) {
    atomicAdd(counter, 1u);
    atomicOr(bits, 1u << (threadIdx.x % 32));
}

TEST(CpuLayer, EveryThreadSeesItsOwnPlace) {
    const unsigned grid = 5, block = 7;
    std::vector<unsigned> out(4 * grid * block, ~0u);
    ASSERT_EQ(cuda_on_cpu::launch(grid, block, record_places, out.data()), 0);
    for (unsigned b = 0; b < grid; ++b)
        for (unsigned t = 0; t < block; ++t) {
            const unsigned* p = &out[4 * (b * block + t)];
            EXPECT_EQ(p[0], t);
            EXPECT_EQ(p[1], b);
            EXPECT_EQ(p[2], block);
            EXPECT_EQ(p[3], grid);
        }
}

TEST(CpuLayer, BarriersWaitForTheWholeBlockAndSharedMemoryIsPerBlock) {
    const unsigned grid = 64, block = 256;
    std::vector<unsigned> in(grid * block), out(grid * block);
    std::iota(in.begin(), in.end(), 0u);
    ASSERT_EQ(cuda_on_cpu::launch(grid, block, reverse_in_block, in.data(), out.data()), 0);
    for (unsigned b = 0; b < grid; ++b)
        for (unsigned t = 0; t < block; ++t)
            ASSERT_EQ(out[b * block + t], b * block + block - 1 - t);

    std::vector<unsigned> ones(100 * 128, 1), sums(100);
    ASSERT_EQ(cuda_on_cpu::launch(100u, 128u, block_sums, ones.data(), sums.data()), 0);
    for (unsigned s : sums) EXPECT_EQ(s, 128u);
}

// The layer must not hide a missing barrier, whichever of two threads would
// write first on a GPU: a kernel that needs its barrier fails without it.
TEST(CpuLayer, AMissingBarrierShowsInEitherDirection) {
    const unsigned grid = 2, block = 64;
    std::vector<unsigned> in(grid * block);
    std::iota(in.begin(), in.end(), 1000u);
    const struct {
        int shift;
        bool barrier;
    } cases[] = {{1, true}, {-1, true}, {1, false}, {-1, false}};
    for (const auto& c : cases) {
        std::vector<unsigned> out(grid * block, 0);
        auto kernel = c.barrier ? read_neighbour<true> : read_neighbour<false>;
        ASSERT_EQ(cuda_on_cpu::launch(grid, block, kernel, in.data(), out.data(), c.shift), 0);
        unsigned wrong = 0;
        for (unsigned b = 0; b < grid; ++b)
            for (unsigned t = 0; t < block; ++t) {
                const int from = int(t) + c.shift;
                const unsigned src = from >= 0 && from < int(block) ? unsigned(from) : t;
                wrong += out[b * block + t] != in[b * block + src];
            }
        if (c.barrier)
            EXPECT_EQ(wrong, 0u) << "shift " << c.shift;
        else
            EXPECT_GE(wrong, block - 1)
                << "shift " << c.shift << ": a missing barrier went unnoticed";
    }
}

TEST(CpuLayer, ThreadsThatEndCountAsArrivedAtLaterBarriers) {
    unsigned counter = 0, after = 0;
    ASSERT_EQ(cuda_on_cpu::launch(3u, 64u, early_exit, &counter, &after), 0);
    EXPECT_EQ(counter, 96u);
    EXPECT_EQ(after, 96u);
}

TEST(CpuLayer, AtomicsHoldAcrossBlocksRunningInParallel) {
    unsigned counter = 0, bits = 0;
    ASSERT_EQ(cuda_on_cpu::launch(2000u, 96u, count_all, &counter, &bits), 0);
    EXPECT_EQ(counter, 2000u * 96u);
    EXPECT_EQ(bits, ~0u);
}

TEST(CpuLayer, LaunchConfigurationsTheGpuRefusesAreRefused) {
    unsigned counter = 0, bits = 0;
    EXPECT_EQ(cuda_on_cpu::launch(0u, 32u, count_all, &counter, &bits),
              cuda_on_cpu::invalid_configuration);
    EXPECT_EQ(cuda_on_cpu::launch(1u, 0u, count_all, &counter, &bits),
              cuda_on_cpu::invalid_configuration);
    EXPECT_EQ(cuda_on_cpu::launch(1u, 1025u, count_all, &counter, &bits),
              cuda_on_cpu::invalid_configuration);
    EXPECT_EQ(counter, 0u);
}

}  // namespace

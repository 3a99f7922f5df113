#ifndef MORAINE_CUDA_OSPREY_CPU_LAYER_CUDA_ON_CPU_H
#define MORAINE_CUDA_OSPREY_CPU_LAYER_CUDA_ON_CPU_H

// A small CUDA execution layer on the CPU, so that the kernel source compiled
// with g++ runs here without a GPU. Test tool: slow is fine, wrong is not.
//
// Each GPU thread of a block is one fiber (Boost.Context); __syncthreads
// switches back to the block's scheduler, which resumes every fiber in turn
// until all of them have reached the barrier or ended, so a barrier is a real
// barrier. Even blocks resume their threads in ascending, odd blocks in
// descending order, so a missing barrier shows in either direction. Blocks
// run one after another on a few OS threads; __shared__ is per OS thread, so
// each block in flight has its own shared memory. Atomics are real atomics
// because blocks run in parallel.

#include <cstdint>
#include <functional>

namespace cuda_on_cpu {

// Sizes: unused dimensions are 1.
struct dim3 {
    unsigned x = 1, y = 1, z = 1;
};

// Indices: unused dimensions are 0.
struct uint3 {
    unsigned x = 0, y = 0, z = 0;
};

struct thread_place {
    uint3 thread_idx, block_idx;
    dim3 block_dim, grid_dim;
};

// The place of the GPU thread running on this OS thread. A plain __thread
// pointer: a C++ thread_local defined in another file is reached through an
// initialisation wrapper, whose code the sanitizers misread across fibers.
extern __thread const thread_place* current;

// Status codes of run_grid, numbered like the CUDA runtime's.
enum status : int { ok = 0, invalid_configuration = 9 };

// Runs grid x block threads of body, one-dimensional, and returns when all have
// ended. A few OS threads run the blocks.
int run_grid(unsigned grid, unsigned block, const std::function<void()>& body);

// Suspends the calling GPU thread until every thread of its block got here.
void syncthreads();

template <typename... P, typename... A>
int launch(unsigned grid, unsigned block, void (*kernel)(P...), A... args) {
    return run_grid(grid, block, [=] { kernel(args...); });
}

}  // namespace cuda_on_cpu

#define threadIdx (::cuda_on_cpu::current->thread_idx)
#define blockIdx (::cuda_on_cpu::current->block_idx)
#define blockDim (::cuda_on_cpu::current->block_dim)
#define gridDim (::cuda_on_cpu::current->grid_dim)

#define __global__
#define __device__
#define __host__
#define __forceinline__ inline
#define __constant__
// One instance per OS thread, and one OS thread runs one block at a time.
#define __shared__ static thread_local

inline void __syncthreads() {
    ::cuda_on_cpu::syncthreads();
}

inline unsigned atomicAdd(unsigned* address, unsigned value) {
    return __atomic_fetch_add(address, value, __ATOMIC_RELAXED);
}
inline unsigned atomicOr(unsigned* address, unsigned value) {
    return __atomic_fetch_or(address, value, __ATOMIC_RELAXED);
}

#endif

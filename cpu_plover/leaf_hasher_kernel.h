#ifndef MORAINE_CPU_PLOVER_LEAF_HASHER_KERNEL_H
#define MORAINE_CPU_PLOVER_LEAF_HASHER_KERNEL_H

#include <cstdint>

namespace plover {

// Two final-block compressions side by side (leaf_hasher_compress.inc), built
// for SSE2 and, in its own file, for SSSE3 (byte-shuffle rotations).
void leaf_compress2_sse2(const uint64_t h[8], const uint64_t msg[16], uint32_t word, uint64_t a,
                         uint64_t b, uint64_t counter, uint64_t out_a[8], uint64_t out_b[8]);
void leaf_compress2_ssse3(const uint64_t h[8], const uint64_t msg[16], uint32_t word, uint64_t a,
                          uint64_t b, uint64_t counter, uint64_t out_a[8], uint64_t out_b[8]);

}  // namespace plover

#endif

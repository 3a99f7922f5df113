#ifndef MORAINE_CORE_BLAKE2B_COMPRESS_H
#define MORAINE_CORE_BLAKE2B_COMPRESS_H

// Internal to the core: the two implementations of the BLAKE2b compression
// function F (RFC 7693 section 3.2). They give identical results; blake2b.cpp
// chooses one at run time. Exposed here so that tests can compare them.

#include <cstdint>
#include <cstring>

// h: chaining words, updated in place; t0/t1: the 128-bit byte offset;
// f0: all ones for the final block, else 0 (f1 is always 0).
void blake2b_compress_ref(uint64_t h[8], const uint8_t block[128], uint64_t t0, uint64_t t1,
                          uint64_t f0);
// Needs SSSE3 and SSE4.1; never call it without checking the processor.
void blake2b_compress_sse41(uint64_t h[8], const uint8_t block[128], uint64_t t0, uint64_t t1,
                            uint64_t f0);
// True when the processor runs blake2b_compress_sse41.
bool blake2b_have_sse41();

// Either of the two compressions.
using blake2b_compress_fn = void (*)(uint64_t*, const uint8_t*, uint64_t, uint64_t, uint64_t);

// The little-endian 64-bit word at p (message words, parameter block words).
inline uint64_t blake2b_load64(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);  // little-endian host
    return w;
}

// The message schedule of RFC 7693; rounds 10 and 11 reuse rows 0 and 1.
inline constexpr uint8_t blake2b_sigma[12][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
    {11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4},
    {7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8},
    {9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13},
    {2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9},
    {12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11},
    {13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10},
    {6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5},
    {10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
};

#endif

#ifndef MORAINE_CPU_MARTEN_EH_CORE_H
#define MORAINE_CPU_MARTEN_EH_CORE_H

// The vector core of the AVX CPU solver. AVX1 routines hash two BLAKE2b lanes
// at once with 128-bit AVX, AVX2 routines four with 256-bit AVX2; they run
// only on processors with that extension. All state lives in the caller's work
// area (eh_layout.h): at least eh::kWorkAreaBytes, aligned to 4096 bytes.

#include <stdint.h>

// Reads input bytes 0..135 of the 140-byte Equihash input.
void EhPrepareAVX1(void* work, const void* input);
// Input bytes 136..139 as a little-endian word. Returns the number of
// solutions (0..64), each 1344 bytes of minimal form at 1344 * k.
int32_t EhSolverAVX1(void* work, uint32_t nonce_word);
void EhPrepareAVX2(void* work, const void* input);
int32_t EhSolverAVX2(void* work, uint32_t nonce_word);

// The steps of EhSolverAVXn, for checking each against the plain model:
// hashing with round 0, collision round r (1..8), the pairing of bucket b for
// round r (1..9; returns the pair count), and the final round with the output.
void EhHashAVX1(void* work, uint32_t nonce_word);
void EhRoundAVX1(void* work, uint32_t r);
uint32_t EhPairAVX1(void* work, uint32_t r, uint32_t b);
int32_t EhFinalAVX1(void* work);
void EhHashAVX2(void* work, uint32_t nonce_word);
void EhRoundAVX2(void* work, uint32_t r);
uint32_t EhPairAVX2(void* work, uint32_t r, uint32_t b);
int32_t EhFinalAVX2(void* work);

#endif

#ifndef MORAINE_TESTS_CPU_MARTEN_EH_MODEL_H
#define MORAINE_TESTS_CPU_MARTEN_EH_MODEL_H

// A plain scalar model of the vector core: the same steps on the same work
// area layout, written for clarity, so the vector code can be checked step by
// step and byte for byte. lanes is 2 (the AVX order of round 0) or 4 (AVX2).

#include <cstdint>

namespace eh_model {

void prepare(uint8_t* work, const uint8_t* input, int lanes);
// The 50-byte digest of block g from the prepared chaining value and m0.
void digest(const uint8_t* work, uint32_t nonce_word, uint32_t g, uint8_t out[50]);
void round0(uint8_t* work, uint32_t nonce_word, int lanes);
// Pairing of bucket b for round r (1..9) over round r - 1's entries; returns the pair count.
uint32_t pair_bucket(uint8_t* work, uint32_t r, uint32_t b);
void round(uint8_t* work, uint32_t r);  // r = 1..8
uint32_t final_round(uint8_t* work);    // candidate count
int output(uint8_t* work);              // solutions written
int solve(uint8_t* work, uint32_t nonce_word, int lanes);

// Slot reference encode and decode.
uint32_t slot_reference(uint32_t b, uint32_t lo, uint32_t hi);
void decode_reference(uint32_t ref, uint32_t segment, uint32_t* b, uint32_t* lo, uint32_t* hi);

}  // namespace eh_model

#endif

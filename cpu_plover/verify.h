#ifndef MORAINE_CPU_PLOVER_VERIFY_H
#define MORAINE_CPU_PLOVER_VERIFY_H

#include <cstddef>
#include <cstdint>

#include "core/blake2b.h"
#include "cpu_plover/equi_miner.h"

namespace plover {

// Texts for the results of verify.
extern const char* const errstr[4];

// The 25-byte leaf hash of an index from the state after the Equihash input.
void genhash(const blake2b_state* ctx, uint32_t idx, uint8_t* hash);
// Checks the subtree of 2^r indices and writes the XOR of its leaf hashes;
// 0 or the first error found, depth first.
int verifyrec(const blake2b_state* ctx, const uint32_t* indices, uint8_t* hash, int r);
// 0 (valid), 1 (duplicate index), 2 (indices out of order) or 3 (nonzero xor).
// The caller's indices are left unchanged.
int verify(const uint32_t indices[PROOFSIZE], const char* header, size_t header_len,
           const char* nonce, size_t nonce_len);

}  // namespace plover

#endif

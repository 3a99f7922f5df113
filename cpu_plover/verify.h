#ifndef MORAINE_CPU_PLOVER_VERIFY_H
#define MORAINE_CPU_PLOVER_VERIFY_H

#include <cstddef>
#include <cstdint>

#include "core/blake2b.h"
#include "cpu_plover/equi_miner.h"

namespace plover {

// Results of verify, each the index of its text in errstr.
enum verify_result {
    POW_OK = 0,
    POW_DUPLICATE = 1,
    POW_OUT_OF_ORDER = 2,
    POW_NONZERO_XOR = 3,
    POW_INDEX_RANGE = 4,  // an index of 2^21 or more: outside the hash list
};
extern const char* const errstr[5];

// The 25-byte leaf hash of an index from the state after the Equihash input.
void genhash(const blake2b_state* ctx, uint32_t idx, uint8_t* hash);
// Checks the subtree of 2^r indices and writes the XOR of its leaf hashes;
// 0 or the first error found, depth first.
int verifyrec(const blake2b_state* ctx, const uint32_t* indices, uint8_t* hash, int r);
// One of verify_result. Indices beyond the 2^21 leaves are refused first: the
// hash function gives them leaf hashes too, so without the bound a proof could
// use them. The caller's indices are left unchanged.
int verify(const uint32_t indices[PROOFSIZE], const char* header, size_t header_len,
           const char* nonce, size_t nonce_len);

}  // namespace plover

#endif

#include "cpu_plover/verify.h"

#include <cstdlib>
#include <cstring>

#include "cpu_plover/leaf_hasher.h"
#include "solvers/equihash_input.h"
#include "solvers/proof_helpers.h"

namespace plover {

const char* const errstr[5] = {"OK", "duplicate index", "indices out of order", "nonzero xor",
                               "index out of range"};

void genhash(const blake2b_state* ctx, uint32_t idx, uint8_t* hash) {
    uint8_t digest[DIGESTBYTES];
    block_digest(*ctx, idx / 2, digest, DIGESTBYTES);
    std::memcpy(hash, digest + (idx % 2) * HASHBYTES, HASHBYTES);
}

int verifyrec(const blake2b_state* ctx, const uint32_t* indices, uint8_t* hash, int r) {
    if (r == 0) {
        genhash(ctx, indices[0], hash);
        return POW_OK;
    }
    const uint32_t half = 1u << (r - 1);
    if (indices[0] >= indices[half]) return POW_OUT_OF_ORDER;
    uint8_t a[HASHBYTES], b[HASHBYTES];
    int code = verifyrec(ctx, indices, a, r - 1);
    if (code != POW_OK) return code;
    code = verifyrec(ctx, indices + half, b, r - 1);
    if (code != POW_OK) return code;
    for (uint32_t i = 0; i < HASHBYTES; i++) hash[i] = a[i] ^ b[i];
    const uint32_t bits = r < int(WK) ? DIGITBITS * r : WN;
    for (uint32_t i = 0; i < bits / 8; i++)
        if (hash[i] != 0) return POW_NONZERO_XOR;
    if (bits % 8 != 0 && (hash[bits / 8] >> (8 - bits % 8)) != 0) return POW_NONZERO_XOR;
    return POW_OK;
}

int verify(const uint32_t indices[PROOFSIZE], const char* header, size_t header_len,
           const char* nonce, size_t nonce_len) {
    for (uint32_t i = 0; i < PROOFSIZE; i++)
        if (indices[i] >= NHASHES) return POW_INDEX_RANGE;
    if (duped(indices)) return POW_DUPLICATE;
    blake2b_state state;
    equihash_input_state(&state, header, header_len, nonce, nonce_len);
    uint8_t hash[HASHBYTES];
    return verifyrec(&state, indices, hash, WK);
}

}  // namespace plover

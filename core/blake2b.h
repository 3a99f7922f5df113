#ifndef MORAINE_CORE_BLAKE2B_H
#define MORAINE_CORE_BLAKE2B_H

// BLAKE2b (RFC 7693) with the full parameter block (salt, personalisation, tree
// fields). The state is a small plain record: copying it forks a computation,
// which the solvers do once per Equihash block index.
//
// Buffering: a full 128-byte buffer is compressed only when more input
// follows, so after the 140-byte Equihash input (108 + 32 bytes) the state
// holds the chaining words after the first 128 bytes, counter 128, and input
// bytes 128..139 in buf[0..11]. The GPU and portable solvers rely on this.

#include <cstddef>
#include <cstdint>

enum {
    BLAKE2B_BLOCKBYTES = 128,
    BLAKE2B_OUTBYTES = 64,
    BLAKE2B_KEYBYTES = 64,
    BLAKE2B_SALTBYTES = 16,
    BLAKE2B_PERSONALBYTES = 16,
};

// The published 64-byte parameter block; multi-byte fields little-endian.
struct blake2b_param {
    uint8_t digest_length;  // 1..64
    uint8_t key_length;     // 0..64
    uint8_t fanout;
    uint8_t depth;
    uint32_t leaf_length;
    uint64_t node_offset;
    uint8_t node_depth;
    uint8_t inner_length;
    uint8_t reserved[14];
    uint8_t salt[BLAKE2B_SALTBYTES];
    uint8_t personal[BLAKE2B_PERSONALBYTES];
};
static_assert(sizeof(blake2b_param) == 64, "the parameter block is 64 bytes");

struct blake2b_state {
    uint64_t h[8];                    // chaining words; the first 64 bytes of the record
    uint8_t buf[BLAKE2B_BLOCKBYTES];  // bytes not yet compressed
    uint64_t counter;                 // message bytes in all compressed blocks (64 bits:
                                      // correct for every message length)
    uint8_t buflen;                   // valid bytes in buf, 0..128
    uint8_t lastblock;                // 1 only while the final block is compressed
};
typedef blake2b_state __blake2b_state;

// The eight initialisation words of RFC 7693.
extern const uint64_t blake2b_IV[8];

// Results: 0 on success, -1 for rejected arguments (the state is then untouched).
int blake2b_init_param(blake2b_state* S, const blake2b_param* P);
int blake2b_init(blake2b_state* S, uint8_t outlen);
int blake2b_init_key(blake2b_state* S, uint8_t outlen, const void* key, uint8_t keylen);
int blake2b_update(blake2b_state* S, const uint8_t* in, uint64_t inlen);
int blake2b_final(blake2b_state* S, uint8_t* out, uint8_t outlen);
int blake2b(uint8_t* out, const void* in, const void* key, uint8_t outlen, uint64_t inlen,
            uint8_t keylen);
// Argon2's variable-length H' (RFC 9106 section 3.3); outlen 0 writes nothing.
int blake2b_long(void* out, const void* in, uint32_t outlen, uint64_t inlen);

// One compression of block into S->h with the state's counter and last-block
// flag. Uses SSSE3/SSE4.1 when the processor has them, else portable code with
// identical results.
void blake2b_compress(blake2b_state* S, const uint8_t block[BLAKE2B_BLOCKBYTES]);

// The Equihash parameter block for (n, k): digest length (512 / n) * n / 8
// (50 for n = 200), fanout 1, depth 1, personalisation "ZcashPoW" || le32(n) || le32(k).
void blake2b_equihash_param(blake2b_param* P, uint32_t n, uint32_t k);

#endif

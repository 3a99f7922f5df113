#include "core/blake2b.h"

#include <cstring>

#include "core/blake2b_compress.h"

namespace {

blake2b_compress_fn choose_compress() {
    return blake2b_have_sse41() ? blake2b_compress_sse41 : blake2b_compress_ref;
}

// Overwrites memory in a way the optimiser may not drop (key material).
void secure_zero(void* p, size_t n) {
    volatile uint8_t* v = static_cast<volatile uint8_t*>(p);
    while (n--) *v++ = 0;
}

void param_defaults(blake2b_param* P, uint8_t outlen, uint8_t keylen) {
    std::memset(P, 0, sizeof(*P));
    P->digest_length = outlen;
    P->key_length = keylen;
    P->fanout = 1;
    P->depth = 1;
}

}  // namespace

bool blake2b_have_sse41() {
    static const bool have = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1");
    return have;
}

void blake2b_compress(blake2b_state* S, const uint8_t block[BLAKE2B_BLOCKBYTES]) {
    static const blake2b_compress_fn compress = choose_compress();
    compress(S->h, block, S->counter, 0, S->lastblock ? ~static_cast<uint64_t>(0) : 0);
}

int blake2b_init_param(blake2b_state* S, const blake2b_param* P) {
    std::memset(S, 0, sizeof(*S));
    const uint8_t* p = reinterpret_cast<const uint8_t*>(P);
    for (int i = 0; i < 8; ++i) S->h[i] = blake2b_IV[i] ^ blake2b_load64(p + 8 * i);
    return 0;
}

int blake2b_init(blake2b_state* S, uint8_t outlen) {
    if (outlen == 0 || outlen > BLAKE2B_OUTBYTES) return -1;
    blake2b_param P;
    param_defaults(&P, outlen, 0);
    return blake2b_init_param(S, &P);
}

int blake2b_init_key(blake2b_state* S, uint8_t outlen, const void* key, uint8_t keylen) {
    if (outlen == 0 || outlen > BLAKE2B_OUTBYTES) return -1;
    if (key == nullptr || keylen == 0 || keylen > BLAKE2B_KEYBYTES) return -1;
    blake2b_param P;
    param_defaults(&P, outlen, keylen);
    blake2b_init_param(S, &P);
    uint8_t block[BLAKE2B_BLOCKBYTES];
    std::memset(block, 0, sizeof(block));
    std::memcpy(block, key, keylen);
    blake2b_update(S, block, BLAKE2B_BLOCKBYTES);
    secure_zero(block, sizeof(block));
    return 0;
}

int blake2b_update(blake2b_state* S, const uint8_t* in, uint64_t inlen) {
    // A full buffer is compressed only once more input follows, so the final
    // block (compressed with the last-block flag) is never empty for a
    // non-empty message.
    while (inlen > 0) {
        size_t left = S->buflen;
        size_t fill = BLAKE2B_BLOCKBYTES - left;
        if (inlen <= fill) {
            std::memcpy(S->buf + left, in, static_cast<size_t>(inlen));
            S->buflen = static_cast<uint8_t>(left + inlen);
            return 0;
        }
        std::memcpy(S->buf + left, in, fill);
        S->counter += BLAKE2B_BLOCKBYTES;
        blake2b_compress(S, S->buf);
        S->buflen = 0;
        in += fill;
        inlen -= fill;
    }
    return 0;
}

int blake2b_final(blake2b_state* S, uint8_t* out, uint8_t outlen) {
    if (outlen > BLAKE2B_OUTBYTES) return -1;
    if (out == nullptr && outlen > 0) return -1;
    S->counter += S->buflen;
    S->lastblock = 1;
    std::memset(S->buf + S->buflen, 0, BLAKE2B_BLOCKBYTES - S->buflen);
    blake2b_compress(S, S->buf);
    S->lastblock = 0;
    // memcpy needs a valid pointer even for no bytes, and out may be null here.
    if (outlen == 0) return 0;
    // h[] is little-endian in memory on this host: the digest is its first bytes.
    std::memcpy(out, S->h, outlen);
    return 0;
}

int blake2b(uint8_t* out, const void* in, const void* key, uint8_t outlen, uint64_t inlen,
            uint8_t keylen) {
    if (out == nullptr || in == nullptr) return -1;
    blake2b_state S;
    if (key != nullptr && keylen > 0) {
        if (blake2b_init_key(&S, outlen, key, keylen) < 0) return -1;
    } else {
        if (blake2b_init(&S, outlen) < 0) return -1;
    }
    blake2b_update(&S, static_cast<const uint8_t*>(in), inlen);
    blake2b_final(&S, out, outlen);
    secure_zero(&S, sizeof(S));
    return 0;
}

int blake2b_long(void* pout, const void* in, uint32_t outlen, uint64_t inlen) {
    if (outlen == 0) return 0;
    uint8_t* out = static_cast<uint8_t*>(pout);
    uint8_t outlen_bytes[4] = {static_cast<uint8_t>(outlen), static_cast<uint8_t>(outlen >> 8),
                               static_cast<uint8_t>(outlen >> 16),
                               static_cast<uint8_t>(outlen >> 24)};
    blake2b_state S;
    if (outlen <= BLAKE2B_OUTBYTES) {
        blake2b_init(&S, static_cast<uint8_t>(outlen));
        blake2b_update(&S, outlen_bytes, sizeof(outlen_bytes));
        blake2b_update(&S, static_cast<const uint8_t*>(in), inlen);
        blake2b_final(&S, out, static_cast<uint8_t>(outlen));
        return 0;
    }

    uint8_t in_buffer[BLAKE2B_OUTBYTES];
    uint8_t out_buffer[BLAKE2B_OUTBYTES];
    blake2b_init(&S, BLAKE2B_OUTBYTES);
    blake2b_update(&S, outlen_bytes, sizeof(outlen_bytes));
    blake2b_update(&S, static_cast<const uint8_t*>(in), inlen);
    blake2b_final(&S, out_buffer, BLAKE2B_OUTBYTES);
    std::memcpy(out, out_buffer, BLAKE2B_OUTBYTES / 2);
    out += BLAKE2B_OUTBYTES / 2;
    uint32_t toproduce = outlen - BLAKE2B_OUTBYTES / 2;

    while (toproduce > BLAKE2B_OUTBYTES) {
        std::memcpy(in_buffer, out_buffer, BLAKE2B_OUTBYTES);
        blake2b(out_buffer, in_buffer, nullptr, BLAKE2B_OUTBYTES, BLAKE2B_OUTBYTES, 0);
        std::memcpy(out, out_buffer, BLAKE2B_OUTBYTES / 2);
        out += BLAKE2B_OUTBYTES / 2;
        toproduce -= BLAKE2B_OUTBYTES / 2;
    }

    std::memcpy(in_buffer, out_buffer, BLAKE2B_OUTBYTES);
    blake2b(out_buffer, in_buffer, nullptr, static_cast<uint8_t>(toproduce), BLAKE2B_OUTBYTES, 0);
    std::memcpy(out, out_buffer, toproduce);
    return 0;
}

void blake2b_equihash_param(blake2b_param* P, uint32_t n, uint32_t k) {
    param_defaults(P, static_cast<uint8_t>((512 / n) * n / 8), 0);
    std::memcpy(P->personal, "ZcashPoW", 8);
    for (int i = 0; i < 4; i++) {
        P->personal[8 + i] = static_cast<uint8_t>(n >> (8 * i));
        P->personal[12 + i] = static_cast<uint8_t>(k >> (8 * i));
    }
}

#include "cpu_plover/leaf_hasher.h"

#include <emmintrin.h>  // SSE2 only: part of every x86-64 processor

#include <cstring>

namespace plover {

namespace {

constexpr uint8_t kSigma[12][16] = {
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

// Rotations right of both 64-bit lanes.
inline __m128i rotr32(__m128i x) { return _mm_shuffle_epi32(x, _MM_SHUFFLE(2, 3, 0, 1)); }
inline __m128i rotr24(__m128i x) { return _mm_or_si128(_mm_srli_epi64(x, 24), _mm_slli_epi64(x, 40)); }
inline __m128i rotr16(__m128i x) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, _MM_SHUFFLE(0, 3, 2, 1)),
                               _MM_SHUFFLE(0, 3, 2, 1));
}
inline __m128i rotr63(__m128i x) { return _mm_or_si128(_mm_srli_epi64(x, 63), _mm_add_epi64(x, x)); }

#define PLOVER_G(a, b, c, d, x, y)                                  \
    do {                                                            \
        a = _mm_add_epi64(_mm_add_epi64(a, b), x);                  \
        d = rotr32(_mm_xor_si128(d, a));                            \
        c = _mm_add_epi64(c, d);                                    \
        b = rotr24(_mm_xor_si128(b, c));                            \
        a = _mm_add_epi64(_mm_add_epi64(a, b), y);                  \
        d = rotr16(_mm_xor_si128(d, a));                            \
        c = _mm_add_epi64(c, d);                                    \
        b = rotr63(_mm_xor_si128(b, c));                            \
    } while (0)

template <int r>
inline __attribute__((always_inline)) void round2(__m128i* v, const __m128i* m) {
    constexpr const uint8_t* s = kSigma[r];
    PLOVER_G(v[0], v[4], v[8], v[12], m[s[0]], m[s[1]]);
    PLOVER_G(v[1], v[5], v[9], v[13], m[s[2]], m[s[3]]);
    PLOVER_G(v[2], v[6], v[10], v[14], m[s[4]], m[s[5]]);
    PLOVER_G(v[3], v[7], v[11], v[15], m[s[6]], m[s[7]]);
    PLOVER_G(v[0], v[5], v[10], v[15], m[s[8]], m[s[9]]);
    PLOVER_G(v[1], v[6], v[11], v[12], m[s[10]], m[s[11]]);
    PLOVER_G(v[2], v[7], v[8], v[13], m[s[12]], m[s[13]]);
    PLOVER_G(v[3], v[4], v[9], v[14], m[s[14]], m[s[15]]);
}

inline __m128i both(uint64_t x) { return _mm_set1_epi64x(static_cast<long long>(x)); }

}  // namespace

leaf_hasher::leaf_hasher(const blake2b_state& base) : base_(base) {
    const uint32_t pos = base.buflen;
    fast_ = pos + 4 <= BLAKE2B_BLOCKBYTES && pos % 8 <= 4;
    word_ = pos / 8;
    shift_ = 8 * (pos % 8);
    uint8_t block[BLAKE2B_BLOCKBYTES] = {};
    std::memcpy(block, base.buf, pos < 128u ? pos : 128u);
    std::memcpy(m_, block, sizeof m_);  // little-endian message words on this host
    final_counter_ = base.counter + pos + 4;  // the final block counts its own bytes
}

void leaf_hasher::digest(uint32_t block_index, uint8_t* out, uint32_t len) const {
    blake2b_state state = base_;
    const uint8_t le[4] = {uint8_t(block_index), uint8_t(block_index >> 8),
                           uint8_t(block_index >> 16), uint8_t(block_index >> 24)};
    blake2b_update(&state, le, sizeof le);
    blake2b_final(&state, out, uint8_t(len));
}

void leaf_hasher::digest2(uint32_t index_a, uint32_t index_b, uint8_t* out_a, uint8_t* out_b,
                          uint32_t len) const {
    if (!fast_) {
        digest(index_a, out_a, len);
        digest(index_b, out_b, len);
        return;
    }
    __m128i m[16];
    for (int i = 0; i < 16; i++) m[i] = both(m_[i]);
    m[word_] = _mm_or_si128(
        m[word_], _mm_set_epi64x(static_cast<long long>(uint64_t(index_b) << shift_),
                                 static_cast<long long>(uint64_t(index_a) << shift_)));
    __m128i v[16];
    for (int i = 0; i < 8; i++) v[i] = both(base_.h[i]);
    for (int i = 0; i < 8; i++) v[8 + i] = both(blake2b_IV[i]);
    v[12] = _mm_xor_si128(v[12], both(final_counter_));
    v[14] = _mm_xor_si128(v[14], both(~uint64_t(0)));  // last-block flag
    round2<0>(v, m);
    round2<1>(v, m);
    round2<2>(v, m);
    round2<3>(v, m);
    round2<4>(v, m);
    round2<5>(v, m);
    round2<6>(v, m);
    round2<7>(v, m);
    round2<8>(v, m);
    round2<9>(v, m);
    round2<10>(v, m);
    round2<11>(v, m);
    alignas(16) uint64_t lanes[8][2];
    for (int i = 0; i < 8; i++)
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes[i]),
                        _mm_xor_si128(both(base_.h[i]), _mm_xor_si128(v[i], v[8 + i])));
    uint64_t ha[8], hb[8];
    for (int i = 0; i < 8; i++) {
        ha[i] = lanes[i][0];
        hb[i] = lanes[i][1];
    }
    std::memcpy(out_a, ha, len);
    std::memcpy(out_b, hb, len);
}

}  // namespace plover

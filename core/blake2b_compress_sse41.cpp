// Built with -mssse3 -msse4.1 (this file only); reached only after the
// processor was found to support both.

#include <emmintrin.h>
#include <smmintrin.h>
#include <tmmintrin.h>

#include "core/blake2b.h"
#include "core/blake2b_compress.h"

namespace {

// Each register holds two 64-bit state words of one row.
#define LOADU(p) _mm_loadu_si128(reinterpret_cast<const __m128i*>(p))
#define STOREU(p, r) _mm_storeu_si128(reinterpret_cast<__m128i*>(p), r)

inline __m128i rotr32(__m128i x) {
    return _mm_shuffle_epi32(x, _MM_SHUFFLE(2, 3, 0, 1));
}
inline __m128i rotr24(__m128i x) {
    const __m128i r24 = _mm_setr_epi8(3, 4, 5, 6, 7, 0, 1, 2, 11, 12, 13, 14, 15, 8, 9, 10);
    return _mm_shuffle_epi8(x, r24);
}
inline __m128i rotr16(__m128i x) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, _MM_SHUFFLE(0, 3, 2, 1)),
                               _MM_SHUFFLE(0, 3, 2, 1));
}
inline __m128i rotr63(__m128i x) {
    return _mm_xor_si128(_mm_srli_epi64(x, 63), _mm_add_epi64(x, x));
}

// The message words (a, b) as one register, from m[i] = words (2i, 2i + 1).
template <int a, int b>
inline __m128i pair(const __m128i* m) {
    constexpr int ra = a / 2, rb = b / 2;
    if constexpr (a % 2 == 0 && b % 2 == 0) {
        return _mm_unpacklo_epi64(m[ra], m[rb]);
    } else if constexpr (a % 2 == 1 && b % 2 == 1) {
        return _mm_unpackhi_epi64(m[ra], m[rb]);
    } else if constexpr (a % 2 == 0) {  // b odd
        if constexpr (ra == rb)
            return m[ra];
        else
            return _mm_blend_epi16(m[ra], m[rb], 0xF0);
    } else {  // a odd, b even
        if constexpr (ra == rb)
            return _mm_shuffle_epi32(m[ra], _MM_SHUFFLE(1, 0, 3, 2));
        else
            return _mm_alignr_epi8(m[rb], m[ra], 8);
    }
}

struct Rows {
    __m128i r1l, r1h, r2l, r2h, r3l, r3h, r4l, r4h;
};

inline void g1(Rows& v, __m128i b0, __m128i b1) {
    v.r1l = _mm_add_epi64(_mm_add_epi64(v.r1l, b0), v.r2l);
    v.r1h = _mm_add_epi64(_mm_add_epi64(v.r1h, b1), v.r2h);
    v.r4l = rotr32(_mm_xor_si128(v.r4l, v.r1l));
    v.r4h = rotr32(_mm_xor_si128(v.r4h, v.r1h));
    v.r3l = _mm_add_epi64(v.r3l, v.r4l);
    v.r3h = _mm_add_epi64(v.r3h, v.r4h);
    v.r2l = rotr24(_mm_xor_si128(v.r2l, v.r3l));
    v.r2h = rotr24(_mm_xor_si128(v.r2h, v.r3h));
}

inline void g2(Rows& v, __m128i b0, __m128i b1) {
    v.r1l = _mm_add_epi64(_mm_add_epi64(v.r1l, b0), v.r2l);
    v.r1h = _mm_add_epi64(_mm_add_epi64(v.r1h, b1), v.r2h);
    v.r4l = rotr16(_mm_xor_si128(v.r4l, v.r1l));
    v.r4h = rotr16(_mm_xor_si128(v.r4h, v.r1h));
    v.r3l = _mm_add_epi64(v.r3l, v.r4l);
    v.r3h = _mm_add_epi64(v.r3h, v.r4h);
    v.r2l = rotr63(_mm_xor_si128(v.r2l, v.r3l));
    v.r2h = rotr63(_mm_xor_si128(v.r2h, v.r3h));
}

// Rotates rows 2, 3 and 4 so that the diagonals line up as columns.
inline void diagonalize(Rows& v) {
    __m128i t0 = _mm_alignr_epi8(v.r2h, v.r2l, 8);
    __m128i t1 = _mm_alignr_epi8(v.r2l, v.r2h, 8);
    v.r2l = t0;
    v.r2h = t1;
    t0 = v.r3l;
    v.r3l = v.r3h;
    v.r3h = t0;
    t0 = _mm_alignr_epi8(v.r4l, v.r4h, 8);
    t1 = _mm_alignr_epi8(v.r4h, v.r4l, 8);
    v.r4l = t0;
    v.r4h = t1;
}

inline void undiagonalize(Rows& v) {
    __m128i t0 = _mm_alignr_epi8(v.r2l, v.r2h, 8);
    __m128i t1 = _mm_alignr_epi8(v.r2h, v.r2l, 8);
    v.r2l = t0;
    v.r2h = t1;
    t0 = v.r3l;
    v.r3l = v.r3h;
    v.r3h = t0;
    t0 = _mm_alignr_epi8(v.r4h, v.r4l, 8);
    t1 = _mm_alignr_epi8(v.r4l, v.r4h, 8);
    v.r4l = t0;
    v.r4h = t1;
}

template <int r>
inline __attribute__((always_inline)) void round(Rows& v, const __m128i* m) {
    constexpr const uint8_t* s = blake2b_sigma[r];
    g1(v, pair<s[0], s[2]>(m), pair<s[4], s[6]>(m));
    g2(v, pair<s[1], s[3]>(m), pair<s[5], s[7]>(m));
    diagonalize(v);
    g1(v, pair<s[8], s[10]>(m), pair<s[12], s[14]>(m));
    g2(v, pair<s[9], s[11]>(m), pair<s[13], s[15]>(m));
    undiagonalize(v);
}

}  // namespace

void blake2b_compress_sse41(uint64_t h[8], const uint8_t block[128], uint64_t t0, uint64_t t1,
                            uint64_t f0) {
    __m128i m[8];
    for (int i = 0; i < 8; i++) m[i] = LOADU(block + 16 * i);

    Rows v;
    v.r1l = LOADU(&h[0]);
    v.r1h = LOADU(&h[2]);
    v.r2l = LOADU(&h[4]);
    v.r2h = LOADU(&h[6]);
    v.r3l = LOADU(&blake2b_IV[0]);
    v.r3h = LOADU(&blake2b_IV[2]);
    v.r4l = _mm_xor_si128(LOADU(&blake2b_IV[4]),
                          _mm_set_epi64x(static_cast<long long>(t1), static_cast<long long>(t0)));
    v.r4h = _mm_xor_si128(LOADU(&blake2b_IV[6]), _mm_set_epi64x(0, static_cast<long long>(f0)));

    round<0>(v, m);
    round<1>(v, m);
    round<2>(v, m);
    round<3>(v, m);
    round<4>(v, m);
    round<5>(v, m);
    round<6>(v, m);
    round<7>(v, m);
    round<8>(v, m);
    round<9>(v, m);
    round<10>(v, m);
    round<11>(v, m);

    STOREU(&h[0], _mm_xor_si128(LOADU(&h[0]), _mm_xor_si128(v.r1l, v.r3l)));
    STOREU(&h[2], _mm_xor_si128(LOADU(&h[2]), _mm_xor_si128(v.r1h, v.r3h)));
    STOREU(&h[4], _mm_xor_si128(LOADU(&h[4]), _mm_xor_si128(v.r2l, v.r4l)));
    STOREU(&h[6], _mm_xor_si128(LOADU(&h[6]), _mm_xor_si128(v.r2h, v.r4h)));
}

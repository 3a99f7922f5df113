// Built with -mssse3 -msse4.1 (this file only); reached only after the
// processor was found to support both.
//
// Each register holds two 64-bit state words of one row: row a in (al, ah) =
// (v0, v1), (v2, v3); row b in (bl, bh) = (v4, v5), (v6, v7); and so on. The
// chain that bounds the speed runs through row b, so the diagonal step leaves
// row b in place and moves the other rows instead: lane j then works on
// (a[j-1], b[j], c[j+1], d[j+2]), which is the diagonal G whose b word is b[j].
// Row d moves by two lanes (a register swap, no instruction), rows a and c by
// one lane each, and neither of those moves waits on the end of the step.

#include <emmintrin.h>
#include <smmintrin.h>
#include <tmmintrin.h>

#include "core/blake2b.h"
#include "core/blake2b_compress.h"

namespace {

#define LOADU(p) _mm_loadu_si128(reinterpret_cast<const __m128i*>(p))
#define STOREU(p, r) _mm_storeu_si128(reinterpret_cast<__m128i*>(p), r)

inline __m128i rotr32(__m128i x) {
    return _mm_shuffle_epi32(x, _MM_SHUFFLE(2, 3, 0, 1));
}
inline __m128i rotr24(__m128i x) {
    return _mm_shuffle_epi8(x, _mm_setr_epi8(3, 4, 5, 6, 7, 0, 1, 2, 11, 12, 13, 14, 15, 8, 9, 10));
}
inline __m128i rotr16(__m128i x) {
    return _mm_shuffle_epi8(x, _mm_setr_epi8(2, 3, 4, 5, 6, 7, 0, 1, 10, 11, 12, 13, 14, 15, 8, 9));
}
inline __m128i rotr63(__m128i x) {
    return _mm_xor_si128(_mm_srli_epi64(x, 63), _mm_add_epi64(x, x));
}

// The message words (x, y) as one register, from m[i] = words (2i, 2i + 1):
// one unpack, blend, alignr or shuffle, or none.
template <int x, int y>
inline __m128i pair(const __m128i* m) {
    constexpr int rx = x / 2, ry = y / 2;
    if constexpr (x % 2 == 0 && y % 2 == 0) {
        return _mm_unpacklo_epi64(m[rx], m[ry]);
    } else if constexpr (x % 2 == 1 && y % 2 == 1) {
        return _mm_unpackhi_epi64(m[rx], m[ry]);
    } else if constexpr (x % 2 == 0) {  // y odd
        if constexpr (rx == ry)
            return m[rx];
        else
            return _mm_blend_epi16(m[rx], m[ry], 0xF0);
    } else {  // x odd, y even
        if constexpr (rx == ry)
            return _mm_shuffle_epi32(m[rx], _MM_SHUFFLE(1, 0, 3, 2));
        else
            return _mm_alignr_epi8(m[ry], m[rx], 8);
    }
}

struct Rows {
    __m128i al, ah, bl, bh, cl, ch, dl, dh;
};

// The four G functions of one step, two per register. Message words are added
// to row a before row b joins, so only one addition waits on row b.
template <int RotD, int RotB>
inline __attribute__((always_inline)) void half_g(Rows& v, __m128i ml, __m128i mh) {
    v.al = _mm_add_epi64(_mm_add_epi64(v.al, ml), v.bl);
    v.ah = _mm_add_epi64(_mm_add_epi64(v.ah, mh), v.bh);
    v.dl = _mm_xor_si128(v.dl, v.al);
    v.dh = _mm_xor_si128(v.dh, v.ah);
    if constexpr (RotD == 32) {
        v.dl = rotr32(v.dl);
        v.dh = rotr32(v.dh);
    } else {
        v.dl = rotr16(v.dl);
        v.dh = rotr16(v.dh);
    }
    v.cl = _mm_add_epi64(v.cl, v.dl);
    v.ch = _mm_add_epi64(v.ch, v.dh);
    v.bl = _mm_xor_si128(v.bl, v.cl);
    v.bh = _mm_xor_si128(v.bh, v.ch);
    if constexpr (RotB == 24) {
        v.bl = rotr24(v.bl);
        v.bh = rotr24(v.bh);
    } else {
        v.bl = rotr63(v.bl);
        v.bh = rotr63(v.bh);
    }
}

// Lane j of rows a, c, d takes word j-1, j+1 and j+2 of its row.
inline __attribute__((always_inline)) void diagonalize(Rows& v) {
    __m128i t0 = _mm_alignr_epi8(v.al, v.ah, 8);  // (a3, a0)
    __m128i t1 = _mm_alignr_epi8(v.ah, v.al, 8);  // (a1, a2)
    v.al = t0;
    v.ah = t1;
    t0 = _mm_alignr_epi8(v.ch, v.cl, 8);  // (c1, c2)
    t1 = _mm_alignr_epi8(v.cl, v.ch, 8);  // (c3, c0)
    v.cl = t0;
    v.ch = t1;
    t0 = v.dl;  // (d2, d3), (d0, d1)
    v.dl = v.dh;
    v.dh = t0;
}

inline __attribute__((always_inline)) void undiagonalize(Rows& v) {
    __m128i t0 = _mm_alignr_epi8(v.ah, v.al, 8);  // (a0, a1)
    __m128i t1 = _mm_alignr_epi8(v.al, v.ah, 8);  // (a2, a3)
    v.al = t0;
    v.ah = t1;
    t0 = _mm_alignr_epi8(v.cl, v.ch, 8);  // (c0, c1)
    t1 = _mm_alignr_epi8(v.ch, v.cl, 8);  // (c2, c3)
    v.cl = t0;
    v.ch = t1;
    t0 = v.dl;
    v.dl = v.dh;
    v.dh = t0;
}

// One round. Column step: lane j is G j. Diagonal step: lanes 0..3 are G 7, 4,
// 5, 6 (the diagonal G that uses b[j]); G i takes words s[2i] and s[2i + 1].
template <int r>
inline __attribute__((always_inline)) void round(Rows& v, const __m128i* m) {
    constexpr const uint8_t* s = blake2b_sigma[r];
    half_g<32, 24>(v, pair<s[0], s[2]>(m), pair<s[4], s[6]>(m));
    half_g<16, 63>(v, pair<s[1], s[3]>(m), pair<s[5], s[7]>(m));
    diagonalize(v);
    half_g<32, 24>(v, pair<s[14], s[8]>(m), pair<s[10], s[12]>(m));
    half_g<16, 63>(v, pair<s[15], s[9]>(m), pair<s[11], s[13]>(m));
    undiagonalize(v);
}

}  // namespace

void blake2b_compress_sse41(uint64_t h[8], const uint8_t block[128], uint64_t t0, uint64_t t1,
                            uint64_t f0) {
    __m128i m[8];
    for (int i = 0; i < 8; i++) m[i] = LOADU(block + 16 * i);

    const __m128i h01 = LOADU(&h[0]), h23 = LOADU(&h[2]);
    const __m128i h45 = LOADU(&h[4]), h67 = LOADU(&h[6]);
    Rows v;
    v.al = h01;
    v.ah = h23;
    v.bl = h45;
    v.bh = h67;
    v.cl = LOADU(&blake2b_IV[0]);
    v.ch = LOADU(&blake2b_IV[2]);
    v.dl = _mm_xor_si128(LOADU(&blake2b_IV[4]),
                         _mm_set_epi64x(static_cast<long long>(t1), static_cast<long long>(t0)));
    v.dh = _mm_xor_si128(LOADU(&blake2b_IV[6]), _mm_set_epi64x(0, static_cast<long long>(f0)));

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

    STOREU(&h[0], _mm_xor_si128(h01, _mm_xor_si128(v.al, v.cl)));
    STOREU(&h[2], _mm_xor_si128(h23, _mm_xor_si128(v.ah, v.ch)));
    STOREU(&h[4], _mm_xor_si128(h45, _mm_xor_si128(v.bl, v.dl)));
    STOREU(&h[6], _mm_xor_si128(h67, _mm_xor_si128(v.bh, v.dh)));
}

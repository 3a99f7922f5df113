// The vector core with 128-bit AVX: two BLAKE2b lanes per register.
// Built with -mavx for this file alone.
#include <immintrin.h>

#include "core/blake2b.h"
#include "core/blake2b_compress.h"
#include "cpu_marten/eh_core.h"
#include "cpu_marten/eh_layout.h"

typedef __m128i vec;
#define EH_LANES 2
#define EH_NAME(x) x##AVX1
#define EH_M1_LANES eh::kM1LanesAVX1
#define V_ADD(a, b) _mm_add_epi64(a, b)
#define V_XOR(a, b) _mm_xor_si128(a, b)
#define V_SET1(x) _mm_set1_epi64x((long long)(x))
#define V_STORE(p, v) _mm_store_si128((__m128i*)(p), v)
#define V_ROR32(x) _mm_shuffle_epi32(x, _MM_SHUFFLE(2, 3, 0, 1))
#define V_ROR24(x) _mm_shuffle_epi8(x, kRor24)
#define V_ROR16(x) _mm_shuffle_epi8(x, kRor16)
#define V_ROR63(x) _mm_or_si128(_mm_srli_epi64(x, 63), _mm_add_epi64(x, x))
#define V_LANE_INDEX _mm_set_epi64x(1ll << 32, 0)

// Byte shuffles that rotate each 64-bit word right by 24 and by 16 bits.
#define kRor24 _mm_setr_epi8(3, 4, 5, 6, 7, 0, 1, 2, 11, 12, 13, 14, 15, 8, 9, 10)
#define kRor16 _mm_setr_epi8(2, 3, 4, 5, 6, 7, 0, 1, 10, 11, 12, 13, 14, 15, 8, 9)

// Pair words of a run: the earlier slots of 4 words at src with the new slot xh.
#define EH_COPY_WIDTH 4
#define EH_COPY_RUN(dst, src, xh)                                                       \
    _mm_storeu_si128((__m128i*)(dst),                                                   \
                     _mm_or_si128(_mm_and_si128(_mm_loadu_si128((const __m128i*)(src)), \
                                                _mm_set1_epi32(0xFFFF)),                \
                                  _mm_set1_epi32((int)(xh))))

// Each lane's seven digest words as four 16-byte chunks (bytes 0..63).
static inline __attribute__((always_inline)) void lane_chunks(const vec d[7], __m128i c[2][4]) {
    const vec zero = _mm_setzero_si128();
    c[0][0] = _mm_unpacklo_epi64(d[0], d[1]);
    c[1][0] = _mm_unpackhi_epi64(d[0], d[1]);
    c[0][1] = _mm_unpacklo_epi64(d[2], d[3]);
    c[1][1] = _mm_unpackhi_epi64(d[2], d[3]);
    c[0][2] = _mm_unpacklo_epi64(d[4], d[5]);
    c[1][2] = _mm_unpackhi_epi64(d[4], d[5]);
    c[0][3] = _mm_unpacklo_epi64(d[6], zero);
    c[1][3] = _mm_unpackhi_epi64(d[6], zero);
}

#include "cpu_marten/eh_core.inc"

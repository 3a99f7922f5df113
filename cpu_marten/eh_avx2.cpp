// The vector core with 256-bit AVX2: four BLAKE2b lanes per register.
// Built with -mavx2 for this file alone.
#include <immintrin.h>

#include "core/blake2b.h"
#include "core/blake2b_compress.h"
#include "cpu_marten/eh_core.h"
#include "cpu_marten/eh_layout.h"

typedef __m256i vec;
#define EH_LANES 4
#define EH_NAME(x) x##AVX2
#define EH_M1_LANES eh::kM1LanesAVX2
#define V_ADD(a, b) _mm256_add_epi64(a, b)
#define V_XOR(a, b) _mm256_xor_si256(a, b)
#define V_SET1(x) _mm256_set1_epi64x((long long)(x))
#define V_STORE(p, v) _mm256_store_si256((__m256i*)(p), v)
#define V_ROR32(x) _mm256_shuffle_epi32(x, _MM_SHUFFLE(2, 3, 0, 1))
#define V_ROR24(x) _mm256_shuffle_epi8(x, kRor24)
#define V_ROR16(x) _mm256_shuffle_epi8(x, kRor16)
#define V_ROR63(x) _mm256_or_si256(_mm256_srli_epi64(x, 63), _mm256_add_epi64(x, x))
#define V_LANE_INDEX _mm256_set_epi64x(3ll << 32, 2ll << 32, 1ll << 32, 0)

// Byte shuffles that rotate each 64-bit word right by 24 and by 16 bits.
#define kRor24                                                                                     \
    _mm256_setr_epi8(3, 4, 5, 6, 7, 0, 1, 2, 11, 12, 13, 14, 15, 8, 9, 10, 3, 4, 5, 6, 7, 0, 1, 2, \
                     11, 12, 13, 14, 15, 8, 9, 10)
#define kRor16                                                                                     \
    _mm256_setr_epi8(2, 3, 4, 5, 6, 7, 0, 1, 10, 11, 12, 13, 14, 15, 8, 9, 2, 3, 4, 5, 6, 7, 0, 1, \
                     10, 11, 12, 13, 14, 15, 8, 9)

// Pair words of a run: the earlier slots of 8 words at src with the new slot xh.
#define EH_COPY_WIDTH 8
#define EH_COPY_RUN(dst, src, xh)                                                   \
    _mm256_storeu_si256(                                                            \
        (__m256i*)(dst),                                                            \
        _mm256_or_si256(_mm256_and_si256(_mm256_loadu_si256((const __m256i*)(src)), \
                                         _mm256_set1_epi32(0xFFFF)),                \
                        _mm256_set1_epi32((int)(xh))))

// Each lane's seven digest words as four 16-byte chunks (bytes 0..63).
static inline __attribute__((always_inline)) void lane_chunks(const vec d[7], __m128i c[4][4]) {
    const vec zero = _mm256_setzero_si256();
    const vec t0 = _mm256_unpacklo_epi64(d[0], d[1]), t1 = _mm256_unpackhi_epi64(d[0], d[1]);
    const vec t2 = _mm256_unpacklo_epi64(d[2], d[3]), t3 = _mm256_unpackhi_epi64(d[2], d[3]);
    const vec t4 = _mm256_unpacklo_epi64(d[4], d[5]), t5 = _mm256_unpackhi_epi64(d[4], d[5]);
    const vec t6 = _mm256_unpacklo_epi64(d[6], zero), t7 = _mm256_unpackhi_epi64(d[6], zero);
    const vec lo[4] = {
        _mm256_permute2x128_si256(t0, t2, 0x20), _mm256_permute2x128_si256(t1, t3, 0x20),
        _mm256_permute2x128_si256(t0, t2, 0x31), _mm256_permute2x128_si256(t1, t3, 0x31)};
    const vec hi[4] = {
        _mm256_permute2x128_si256(t4, t6, 0x20), _mm256_permute2x128_si256(t5, t7, 0x20),
        _mm256_permute2x128_si256(t4, t6, 0x31), _mm256_permute2x128_si256(t5, t7, 0x31)};
    for (int L = 0; L < 4; ++L) {
        c[L][0] = _mm256_castsi256_si128(lo[L]);
        c[L][1] = _mm256_extracti128_si256(lo[L], 1);
        c[L][2] = _mm256_castsi256_si128(hi[L]);
        c[L][3] = _mm256_extracti128_si256(hi[L], 1);
    }
}

#include "cpu_marten/eh_core.inc"

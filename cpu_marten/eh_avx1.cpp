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

#define EH_STORE_ENTRY0(entry, low, high)                   \
    do {                                                    \
        _mm_storeu_si128((__m128i*)(entry), low);           \
        __builtin_memcpy((entry) + 16, &(high), 8);         \
    } while (0)
#define EH_STORE_CELL(cell, i) __builtin_memcpy(cell, &(i), 4)
#define EH_FENCE() ((void)0)

#include "cpu_marten/eh_core.inc"

// The Equihash(200,9) kernel set. Compiled by nvcc for the GPU and by g++
// against the CPU execution layer for tests; the same source in both.
//
// digit_first hashes the 2^21 leaves into level-0 buckets; digit_r (r = 1..8)
// pairs the entries of each level r-1 bucket that agree on the rest bits of
// digit r-1 and stores their XOR in the level r bucket named by digit r;
// digit_last_wdc finds level-8 pairs whose XOR is zero, expands each through
// the tree back to its 512 leaves, drops those with a repeated leaf and
// writes the rest into the result block. Buckets that fill up drop entries
// (counted in the spare counters): a few solutions may be missed, never
// a wrong one reported.

#include <cstdint>

#include "cuda_osprey/equi.h"
#include "cuda_osprey/kernel_launch.h"
#include "cuda_osprey/launch_table.h"
#include "cuda_osprey/packers.h"

// RFC 7693 initialisation vector.
__constant__ uint64_t blake_iv[8] = {
    0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL, 0xa54ff53a5f1d36f1ULL,
    0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL, 0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL,
};

namespace osprey {
namespace dev {

OSPREY_HD constexpr uint32_t sigma_at(uint32_t round, uint32_t k) {
    return uint8_t(
        "\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f"
        "\x0e\x0a\x04\x08\x09\x0f\x0d\x06\x01\x0c\x00\x02\x0b\x07\x05\x03"
        "\x0b\x08\x0c\x00\x05\x02\x0f\x0d\x0a\x0e\x03\x06\x07\x01\x09\x04"
        "\x07\x09\x03\x01\x0d\x0c\x0b\x0e\x02\x06\x05\x0a\x04\x00\x0f\x08"
        "\x09\x00\x05\x07\x02\x04\x0a\x0f\x0e\x01\x0b\x0c\x06\x08\x03\x0d"
        "\x02\x0c\x06\x0a\x00\x0b\x08\x03\x04\x0d\x07\x05\x0f\x0e\x01\x09"
        "\x0c\x05\x01\x0f\x0e\x0d\x04\x0a\x00\x07\x06\x03\x09\x02\x08\x0b"
        "\x0d\x0b\x07\x0e\x0c\x01\x03\x09\x05\x00\x0f\x04\x08\x06\x02\x0a"
        "\x06\x0f\x0e\x09\x0b\x03\x00\x08\x0c\x02\x0d\x07\x01\x04\x0a\x05"
        "\x0a\x02\x08\x04\x07\x06\x01\x05\x0f\x0b\x09\x0e\x03\x0c\x0d\x00"[(round % 10) * 16 + k]);
}

__device__ __forceinline__ uint64_t rotr64(uint64_t x, unsigned n) {
    return (x >> n) | (x << (64 - n));
}

// Only message words 0 and 1 are non-zero in the final block.
template <uint32_t S>
__device__ __forceinline__ uint64_t msg(uint64_t m0, uint64_t m1) {
    return S == 0 ? m0 : S == 1 ? m1 : 0;
}

__device__ __forceinline__ void mix(uint64_t& a, uint64_t& b, uint64_t& c, uint64_t& d, uint64_t x,
                                    uint64_t y) {
    a = a + b + x;
    d = rotr64(d ^ a, 32);
    c = c + d;
    b = rotr64(b ^ c, 24);
    a = a + b + y;
    d = rotr64(d ^ a, 16);
    c = c + d;
    b = rotr64(b ^ c, 63);
}

template <uint32_t R>
__device__ __forceinline__ void blake_round(uint64_t* v, uint64_t m0, uint64_t m1) {
    mix(v[0], v[4], v[8], v[12], msg<sigma_at(R, 0)>(m0, m1), msg<sigma_at(R, 1)>(m0, m1));
    mix(v[1], v[5], v[9], v[13], msg<sigma_at(R, 2)>(m0, m1), msg<sigma_at(R, 3)>(m0, m1));
    mix(v[2], v[6], v[10], v[14], msg<sigma_at(R, 4)>(m0, m1), msg<sigma_at(R, 5)>(m0, m1));
    mix(v[3], v[7], v[11], v[15], msg<sigma_at(R, 6)>(m0, m1), msg<sigma_at(R, 7)>(m0, m1));
    mix(v[0], v[5], v[10], v[15], msg<sigma_at(R, 8)>(m0, m1), msg<sigma_at(R, 9)>(m0, m1));
    mix(v[1], v[6], v[11], v[12], msg<sigma_at(R, 10)>(m0, m1), msg<sigma_at(R, 11)>(m0, m1));
    mix(v[2], v[7], v[8], v[13], msg<sigma_at(R, 12)>(m0, m1), msg<sigma_at(R, 13)>(m0, m1));
    mix(v[3], v[4], v[9], v[14], msg<sigma_at(R, 14)>(m0, m1), msg<sigma_at(R, 15)>(m0, m1));
}

__device__ __forceinline__ uint32_t min_u32(uint32_t a, uint32_t b) {
    return a < b ? a : b;
}

// Byte b of the 50-byte digest held in little-endian words.
__device__ __forceinline__ uint32_t digest_byte(const uint64_t* out, uint32_t b) {
    return uint32_t(out[b >> 3] >> ((b & 7) * 8)) & 0xff;
}

// Largest power of two p with p * nbuckets <= grid and p <= nvalues: how many
// blocks share one bucket, each taking the rest values of one residue.
__device__ __forceinline__ uint32_t parts_per_bucket(uint32_t grid, uint32_t nbuckets,
                                                     uint32_t nvalues) {
    uint32_t parts = 1;
    while (2 * parts * nbuckets <= grid && 2 * parts <= nvalues) parts *= 2;
    return parts;
}

// Files one leaf hash (half j of the digest) under its level-0 bucket.
template <uint32_t RB, uint32_t SM, uint32_t J>
__device__ __forceinline__ void store_leaf(equi<RB, SM>* eq, const uint64_t* out, uint32_t leaf) {
    using E = equi<RB, SM>;
    constexpr uint32_t BB = E::BUCKBITS;
    uint32_t w[7];
    OSPREY_UNROLL
    for (uint32_t i = 0; i < 7; ++i) {
        uint32_t word = 0;
        OSPREY_UNROLL
        for (uint32_t t = 0; t < 4; ++t) {
            const uint32_t k = 4 * i + t;
            word = (word << 8) | (k < 25 ? digest_byte(out, 25 * J + k) : 0);
        }
        w[i] = word;
    }
    const uint32_t bucket = w[0] >> (32 - BB);
    const uint32_t slot = atomicAdd(&eq->counters[E::bucket_counter(0, bucket)], 1u);
    if (slot >= SM) {
        atomicAdd(&eq->counters[dropped_full_bucket], 1u);
        return;
    }
    uint32_t* dst = eq->hash[0][bucket][slot];
    OSPREY_UNROLL
    for (uint32_t i = 0; i < stored_words(0, BB); ++i)
        dst[i] = (w[i] << BB) | (w[i + 1] >> (32 - BB));
    eq->tree[0][bucket][slot] = leaf;
}

// Files the slots of one bucket by the rest bits of their first word, for the
// rest values of this block's part; returns after the block's barrier.
template <uint32_t RB, uint32_t CAP>
__device__ __forceinline__ void file_by_rest(const uint32_t (*in)[kHashWords], uint32_t n,
                                             uint32_t parts, uint32_t part, uint32_t* nlist,
                                             uint16_t (*list)[CAP], uint32_t* dropped) {
    for (uint32_t s = threadIdx.x; s < n; s += blockDim.x) {
        const uint32_t rest = in[s][0] >> (32 - RB);
        if (rest % parts != part) continue;
        const uint32_t v = rest / parts;
        const uint32_t p = atomicAdd(&nlist[v], 1u);
        if (p < CAP)
            list[v][p] = uint16_t(s);
        else
            atomicAdd(dropped, 1u);
    }
    __syncthreads();
}

// Lists every two slots filed under one rest value as s0 | s1 << 16, s0 < s1;
// with WHOLE (the final round) only those whose stored bits agree as well.
// Returns after the block's barrier.
template <bool WHOLE, uint32_t CAP, uint32_t PAIRCAP>
__device__ __forceinline__ void pair_by_rest(const uint32_t (*in)[kHashWords], uint32_t nvalues,
                                             const uint32_t* nlist, const uint16_t (*list)[CAP],
                                             uint32_t* npairs, uint32_t* pairs, uint32_t* dropped) {
    for (uint32_t v = threadIdx.x; v < nvalues; v += blockDim.x) {
        const uint32_t c = min_u32(nlist[v], CAP);
        for (uint32_t i = 1; i < c; ++i) {
            for (uint32_t k = 0; k < i; ++k) {
                const uint32_t a = list[v][k], b = list[v][i];
                if (WHOLE && in[a][0] != in[b][0]) continue;
                const uint32_t p = atomicAdd(npairs, 1u);
                if (p < PAIRCAP)
                    pairs[p] = a < b ? (a | (b << 16)) : (b | (a << 16));
                else
                    atomicAdd(dropped, 1u);
            }
        }
    }
    __syncthreads();
}

// The stored entries of one bucket, one row of words per slot.
using entry_rows = const uint32_t (*)[kHashWords];

// The pair list of one bucket of `level` for this block's part of its rest
// values: clears the lists, files the slots, pairs them. Returns the bucket's
// entries, after the block's barrier.
template <bool WHOLE, uint32_t CAP, uint32_t PAIRCAP, uint32_t RB, uint32_t SM>
__device__ __forceinline__ entry_rows pairs_of_bucket(equi<RB, SM>* eq, uint32_t level,
                                                      uint32_t bucket, uint32_t parts,
                                                      uint32_t part, uint32_t* nlist,
                                                      uint16_t (*list)[CAP], uint32_t* npairs,
                                                      uint32_t* pairs) {
    using E = equi<RB, SM>;
    const uint32_t nvalues = (1u << RB) / parts;
    for (uint32_t v = threadIdx.x; v < nvalues; v += blockDim.x) nlist[v] = 0;
    if (threadIdx.x == 0) *npairs = 0;
    __syncthreads();
    const entry_rows in = eq->hash[level & 1][bucket];
    const uint32_t n = min_u32(eq->counters[E::bucket_counter(level, bucket)], SM);
    file_by_rest<RB, CAP>(in, n, parts, part, nlist, list, &eq->counters[dropped_full_list]);
    pair_by_rest<WHOLE, CAP, PAIRCAP>(in, nvalues, nlist, list, npairs, pairs,
                                      &eq->counters[dropped_full_pairs]);
    return in;
}

// Collision round R: level R-1 entries to level R entries.
template <uint32_t R, uint32_t RB, uint32_t SM, int CAP, typename PACKER, uint32_t PAIRCAP>
__device__ __forceinline__ void collide(equi<RB, SM>* eq) {
    using E = equi<RB, SM>;
    constexpr uint32_t NB = E::NBUCKETS;
    constexpr uint32_t BB = E::BUCKBITS;
    constexpr uint32_t NREST = 1u << RB;
    constexpr uint32_t WIN = stored_words(R - 1, BB);
    constexpr uint32_t WOUT = stored_words(R, BB);
    static_assert(R >= 1 && R <= 8, "collision rounds are 1..8");
    static_assert(SM <= 0x10000, "slots are kept in 16 bits");
    static_assert(PACKER::template fits<NB, SM>::value, "tree node does not fit 32 bits");

    __shared__ uint32_t nlist[NREST];
    __shared__ uint16_t list[NREST][CAP];
    __shared__ uint32_t npairs;
    __shared__ uint32_t pairs[PAIRCAP];

    const uint32_t tid = threadIdx.x;
    const uint32_t nthreads = blockDim.x;
    const uint32_t parts = parts_per_bucket(gridDim.x, NB, NREST);

    for (uint32_t unit = blockIdx.x; unit < NB * parts; unit += gridDim.x) {
        const uint32_t bucket = unit % NB;
        const uint32_t part = unit / NB;
        const dev::entry_rows in = pairs_of_bucket<false, uint32_t(CAP), PAIRCAP>(
            eq, R - 1, bucket, parts, part, nlist, list, &npairs, pairs);

        const uint32_t np = min_u32(npairs, PAIRCAP);
        for (uint32_t p = tid; p < np; p += nthreads) {
            const uint32_t s0 = pairs[p] & 0xffff, s1 = pairs[p] >> 16;
            uint32_t x[WIN];
            OSPREY_UNROLL
            for (uint32_t w = 0; w < WIN; ++w) x[w] = in[s0][w] ^ in[s1][w];
            // The rest bits of digit R-1 are zero now; digit R starts 12 bits lower.
            const uint32_t nb = (x[0] >> 12) & (NB - 1);
            uint32_t y[WOUT];
            uint32_t any = nb;
            OSPREY_UNROLL
            for (uint32_t w = 0; w < WOUT; ++w) {
                y[w] = (x[w] << 20) | (w + 1 < WIN ? x[w + 1] >> 12 : 0);
                any |= y[w];
            }
            // Two subtrees with equal hashes: only duplicate leaves come of it.
            if (any == 0) continue;
            const uint32_t slot = atomicAdd(&eq->counters[E::bucket_counter(R, nb)], 1u);
            if (slot >= SM) {
                atomicAdd(&eq->counters[dropped_full_bucket], 1u);
                continue;
            }
            uint32_t* dst = eq->hash[R & 1][nb][slot];
            OSPREY_UNROLL
            for (uint32_t w = 0; w < WOUT; ++w) dst[w] = y[w];
            eq->tree[R][nb][slot] = PACKER::template pack<NB, SM>(bucket, s0, s1);
        }
        __syncthreads();
    }
}

}  // namespace dev
}  // namespace osprey

// One thread per leaf pair g: BLAKE2b's final block (input bytes 128..139, g,
// zero filling) from the host's chaining value gives leaves 2g and 2g + 1.
template <uint32_t RB, uint32_t SM, typename PACKER>
__global__ void digit_first(osprey::equi<RB, SM>* eq, uint32_t /* reserved, always 0 */) {
    using namespace osprey;
    __shared__ uint64_t chaining[8];
    if (threadIdx.x < 8) chaining[threadIdx.x] = eq->chaining[threadIdx.x];
    __syncthreads();
    const uint64_t m0 = eq->input_tail[0] | (uint64_t(eq->input_tail[1]) << 32);
    const uint32_t tail2 = eq->input_tail[2];
    const uint32_t stride = gridDim.x * blockDim.x;
    for (uint32_t g = blockIdx.x * blockDim.x + threadIdx.x; g < kLeafPairs; g += stride) {
        const uint64_t m1 = tail2 | (uint64_t(g) << 32);
        uint64_t v[16];
        OSPREY_UNROLL
        for (int i = 0; i < 8; ++i) v[i] = chaining[i];
        v[8] = blake_iv[0];
        v[9] = blake_iv[1];
        v[10] = blake_iv[2];
        v[11] = blake_iv[3];
        v[12] = blake_iv[4] ^ 144;  // byte counter: 128 + 12 + 4
        v[13] = blake_iv[5];
        v[14] = ~blake_iv[6];  // last block
        v[15] = blake_iv[7];
        dev::blake_round<0>(v, m0, m1);
        dev::blake_round<1>(v, m0, m1);
        dev::blake_round<2>(v, m0, m1);
        dev::blake_round<3>(v, m0, m1);
        dev::blake_round<4>(v, m0, m1);
        dev::blake_round<5>(v, m0, m1);
        dev::blake_round<6>(v, m0, m1);
        dev::blake_round<7>(v, m0, m1);
        dev::blake_round<8>(v, m0, m1);
        dev::blake_round<9>(v, m0, m1);
        dev::blake_round<10>(v, m0, m1);
        dev::blake_round<11>(v, m0, m1);
        uint64_t out[7];
        OSPREY_UNROLL
        for (int i = 0; i < 7; ++i) out[i] = chaining[i] ^ v[i] ^ v[i + 8];
        dev::store_leaf<RB, SM, 0>(eq, out, 2 * g);
        dev::store_leaf<RB, SM, 1>(eq, out, 2 * g + 1);
    }
}

// Rounds 1..5: CAP entries per rest value, PAIRCAP pairs per bucket, launched
// with THREADS threads per block.
#define OSPREY_ROUND_1_5(NAME, R)                                                   \
    template <uint32_t RB, uint32_t SM, int CAP, typename PACKER, uint32_t PAIRCAP, \
              uint32_t THREADS>                                                     \
    __global__ void NAME(osprey::equi<RB, SM>* eq) {                                \
        static_assert(THREADS % 32 == 0 && THREADS <= 1024, "block size");          \
        osprey::dev::collide<R, RB, SM, CAP, PACKER, PAIRCAP>(eq);                  \
    }
OSPREY_ROUND_1_5(digit_1, 1)
OSPREY_ROUND_1_5(digit_2, 2)
OSPREY_ROUND_1_5(digit_3, 3)
OSPREY_ROUND_1_5(digit_4, 4)
OSPREY_ROUND_1_5(digit_5, 5)
#undef OSPREY_ROUND_1_5

// Rounds 6..8, launched with 2^RB threads per block.
#define OSPREY_ROUND_6_8(NAME, R)                                                   \
    template <uint32_t RB, uint32_t SM, int CAP, typename PACKER, uint32_t PAIRCAP> \
    __global__ void NAME(osprey::equi<RB, SM>* eq) {                                \
        osprey::dev::collide<R, RB, SM, CAP, PACKER, PAIRCAP>(eq);                  \
    }
OSPREY_ROUND_6_8(digit_6, 6)
OSPREY_ROUND_6_8(digit_7, 7)
OSPREY_ROUND_6_8(digit_8, 8)
#undef OSPREY_ROUND_6_8

// Final round: level-8 pairs that agree on all their remaining bits (digits 8
// and 9). DEPTH tree levels are walked back to 2^DEPTH leaves in NBUF shared
// buffers of 512 words; CANDCAP candidates and LISTCAP entries per rest value
// are kept per bucket; results are written COPYWORDS words per step.
template <uint32_t RB, uint32_t SM, int DEPTH, uint32_t NBUF, typename PACKER, uint32_t CANDCAP,
          uint32_t LISTCAP, uint32_t COPYWORDS>
__global__ void digit_last_wdc(osprey::equi<RB, SM>* eq) {
    using namespace osprey;
    using E = equi<RB, SM>;
    constexpr uint32_t NB = E::NBUCKETS;
    constexpr uint32_t NREST = 1u << RB;
    static_assert((1u << DEPTH) == kProofSize && DEPTH == int(kLevels), "512 leaves, 9 levels");
    static_assert(NBUF == 2, "expansion ping-pongs between two buffers");
    static_assert(kProofSize % COPYWORDS == 0, "result copy step");

    __shared__ uint32_t nlist[NREST];
    __shared__ uint16_t list[NREST][LISTCAP];
    __shared__ uint32_t ncand;
    __shared__ uint32_t cand[CANDCAP];
    __shared__ uint32_t buf[NBUF][kProofSize];
    __shared__ uint32_t verdict;

    const uint32_t tid = threadIdx.x;
    const uint32_t nthreads = blockDim.x;
    const uint32_t parts = dev::parts_per_bucket(gridDim.x, NB, NREST);

    for (uint32_t unit = blockIdx.x; unit < NB * parts; unit += gridDim.x) {
        const uint32_t bucket = unit % NB;
        const uint32_t part = unit / NB;
        // Candidates: pairs of level-8 entries that agree on all their bits.
        dev::pairs_of_bucket<true, LISTCAP, CANDCAP>(eq, kLevels - 1, bucket, parts, part, nlist,
                                                     list, &ncand, cand);

        const uint32_t nc = dev::min_u32(ncand, CANDCAP);
        for (uint32_t c = 0; c < nc; ++c) {
            if (tid == 0) {
                buf[0][0] = bucket * SM + (cand[c] & 0xffff);
                buf[0][1] = bucket * SM + (cand[c] >> 16);
                verdict = 0;
                atomicAdd(&eq->counters[final_candidates], 1u);
            }
            __syncthreads();
            // buf[src] holds slot ids (bucket * SM + slot) of one level, in tree order.
            uint32_t src = 0;
            uint32_t width = 2;
            for (int level = DEPTH - 1; level >= 1; --level) {
                for (uint32_t e = tid; e < width; e += nthreads) {
                    uint32_t b, s0, s1;
                    PACKER::template unpack<NB, SM>((&eq->tree[level][0][0])[buf[src][e]], b, s0,
                                                    s1);
                    buf[src ^ 1][2 * e] = b * SM + s0;
                    buf[src ^ 1][2 * e + 1] = b * SM + s1;
                }
                src ^= 1;
                width *= 2;
                __syncthreads();
            }
            const uint32_t dst = src ^ 1;
            for (uint32_t e = tid; e < kProofSize; e += nthreads) {
                const uint32_t leaf = (&eq->tree[0][0][0])[buf[src][e]];
                buf[src][e] = leaf;
                buf[dst][e] = leaf;
            }
            __syncthreads();
            // Bitonic sort of the copy, then neighbours tell a repeated leaf.
            uint32_t* x = buf[dst];
            for (uint32_t k = 2; k <= kProofSize; k <<= 1) {
                for (uint32_t j = k >> 1; j > 0; j >>= 1) {
                    for (uint32_t i = tid; i < kProofSize; i += nthreads) {
                        const uint32_t ixj = i ^ j;
                        if (ixj > i) {
                            const uint32_t a = x[i], b = x[ixj];
                            if ((a > b) == ((i & k) == 0)) {
                                x[i] = b;
                                x[ixj] = a;
                            }
                        }
                    }
                    __syncthreads();
                }
            }
            for (uint32_t i = tid + 1; i < kProofSize; i += nthreads)
                if (x[i] == x[i - 1]) atomicOr(&verdict, 1u);
            __syncthreads();
            if (verdict == 0) {
                __syncthreads();
                if (tid == 0) verdict = 2 + atomicAdd(&eq->nproofs, 1u);
                __syncthreads();
                const uint32_t row = verdict - 2;
                if (row < kMaxProofs) {
                    for (uint32_t e = tid * COPYWORDS; e < kProofSize; e += nthreads * COPYWORDS) {
                        OSPREY_UNROLL
                        for (uint32_t w = 0; w < COPYWORDS; ++w)
                            eq->proofs[row][e + w] = buf[src][e + w];
                    }
                }
            } else if (tid == 0) {
                atomicAdd(&eq->counters[duplicate_candidates], 1u);
            }
            __syncthreads();
        }
    }
}

namespace osprey {

// Queues kernel number `order` (0..9) of the set (RB, SM, SSM, THREADS, PACKER).
template <uint32_t RB, uint32_t SM, uint32_t SSM, uint32_t THREADS, typename PACKER>
int queue_kernel(int order, equi<RB, SM>* eq) {
    constexpr int CAP = int(SSM);
    constexpr uint32_t PAIRS_1_5 = 4u << RB, PAIRS_6_8 = 3u << RB;
    const launch_shape shape = kernel_shape<RB, THREADS>(order);
    switch (order) {
        case 0:
            return queue_launch(digit_first<RB, SM, PACKER>, shape.grid, shape.block, eq, 0u);
        case 1:
            return queue_launch(digit_1<RB, SM, CAP, PACKER, PAIRS_1_5, 512>, shape.grid,
                                shape.block, eq);
        case 2:
            return queue_launch(digit_2<RB, SM, CAP, PACKER, PAIRS_1_5, THREADS>, shape.grid,
                                shape.block, eq);
        case 3:
            return queue_launch(digit_3<RB, SM, CAP, PACKER, PAIRS_1_5, THREADS>, shape.grid,
                                shape.block, eq);
        case 4:
            return queue_launch(digit_4<RB, SM, CAP, PACKER, PAIRS_1_5, THREADS>, shape.grid,
                                shape.block, eq);
        case 5:
            return queue_launch(digit_5<RB, SM, CAP, PACKER, PAIRS_1_5, THREADS>, shape.grid,
                                shape.block, eq);
        case 6:
            return queue_launch(digit_6<RB, SM, CAP - 1, PACKER, PAIRS_6_8>, shape.grid,
                                shape.block, eq);
        case 7:
            return queue_launch(digit_7<RB, SM, CAP - 1, PACKER, PAIRS_6_8>, shape.grid,
                                shape.block, eq);
        case 8:
            return queue_launch(digit_8<RB, SM, CAP - 1, PACKER, PAIRS_6_8>, shape.grid,
                                shape.block, eq);
        case 9:
            return queue_launch(digit_last_wdc<RB, SM, 9, 2, PACKER, 64, 8, 4>, shape.grid,
                                shape.block, eq);
        default:
            return -1;
    }
}

// The two kernel sets, behind one entry point per build flavour.
inline int queue_kernel_of_set(kernel_set set, int order, void* area) {
    if (set == kernel_set::cantor_9_1248)
        return queue_kernel<9, 1248, 12, 640, packer_cantor>(order,
                                                             static_cast<equi<9, 1248>*>(area));
    return queue_kernel<8, 640, 12, 512, packer_default>(order, static_cast<equi<8, 640>*>(area));
}

}  // namespace osprey

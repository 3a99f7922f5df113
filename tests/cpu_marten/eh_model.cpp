#include "tests/cpu_marten/eh_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/blake2b.h"
#include "core/blake2b_compress.h"
#include "core/equihash_encoding.h"
#include "cpu_marten/eh_layout.h"
#include "solvers/equihash_input.h"
#include "solvers/proof_helpers.h"
#include "tests/cpu_marten/marten_test_util.h"

namespace eh_model {
namespace {

using marten_test::cell;
using marten_test::counter;
using marten_test::entry;
using marten_test::input_counters;
using marten_test::output_counters;

uint64_t rotr(uint64_t x, int n) {
    return (x >> n) | (x << (64 - n));
}
uint64_t load64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return v;
}
void store64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t load16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t load32_exact(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void store32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void G(uint64_t v[16], int a, int b, int c, int d, uint64_t x, uint64_t y) {
    v[a] = v[a] + v[b] + x;
    v[d] = rotr(v[d] ^ v[a], 32);
    v[c] = v[c] + v[d];
    v[b] = rotr(v[b] ^ v[c], 24);
    v[a] = v[a] + v[b] + y;
    v[d] = rotr(v[d] ^ v[a], 16);
    v[c] = v[c] + v[d];
    v[b] = rotr(v[b] ^ v[c], 63);
}

// The core's portable compression: independent of the vector code under test.
void compress(uint64_t h[8], const uint64_t m[16], uint64_t counter, bool last) {
    uint8_t block[128];
    for (int i = 0; i < 16; ++i) store64(block + 8 * i, m[i]);
    blake2b_compress_ref(h, block, counter, 0, last ? ~uint64_t(0) : 0);
}

}  // namespace

void prepare(uint8_t* work, const uint8_t* input, int lanes) {
    // The chaining value after the first 128 input bytes: the personalised
    // state with the whole input absorbed, whose last 12 bytes stay buffered.
    blake2b_state S;
    const char* bytes = reinterpret_cast<const char*>(input);
    equihash_input_state(&S, bytes, 108, bytes + 108, 32);
    const uint64_t* h = S.h;
    for (int i = 0; i < 8; ++i) store64(work + eh::kChainValue + 8 * i, h[i]);
    const uint64_t m0 = load64(input + 128);
    for (int L = 0; L < lanes; ++L) store64(work + eh::kM0Lanes + 8 * L, m0);

    // The start of the last block's compression that does not depend on m1.
    uint64_t v[16];
    for (int i = 0; i < 8; ++i) v[i] = h[i], v[i + 8] = blake2b_IV[i];
    v[12] ^= 144;
    v[14] = ~v[14];
    v[0] = v[0] + v[4] + m0;
    v[12] = rotr(v[12] ^ v[0], 32);
    v[8] = v[8] + v[12];
    v[4] = rotr(v[4] ^ v[8], 24);
    G(v, 1, 5, 9, 13, 0, 0);
    G(v, 2, 6, 10, 14, 0, 0);
    G(v, 3, 7, 11, 15, 0, 0);
    const uint64_t words[16] = {
        v[0] + v[4], v[12], v[8],  v[4],  v[5], v[6], v[1] + v[6], rotr(v[13] ^ (v[2] + v[7]), 32),
        v[14],       v[15], v[10], v[11], v[3], v[7], v[9],        v[2] + v[7]};
    for (int i = 0; i < 16; ++i) store64(work + eh::kPrefixState + 8 * i, words[i]);
}

void digest(const uint8_t* work, uint32_t nonce_word, uint32_t g, uint8_t out[50]) {
    uint64_t h[8];
    for (int i = 0; i < 8; ++i) h[i] = load64(work + eh::kChainValue + 8 * i);
    uint64_t m[16] = {};
    m[0] = load64(work + eh::kM0Lanes);
    m[1] = nonce_word | uint64_t(g) << 32;
    compress(h, m, 144, true);
    uint8_t bytes[64];
    for (int i = 0; i < 8; ++i) store64(bytes + 8 * i, h[i]);
    std::memcpy(out, bytes, 50);
}

void round0(uint8_t* work, uint32_t nonce_word, int lanes) {
    std::memset(work + eh::kCountersB, 0, 2048);
    for (uint32_t g = 0; g < eh::kBlocks; g += lanes) {
        uint8_t d[4][50];
        for (int L = 0; L < lanes; ++L) digest(work, nonce_word, g + L, d[L]);
        for (int half = 0; half < 2; ++half) {
            for (int L = 0; L < lanes; ++L) {
                const uint8_t* hash = d[L] + 25 * half;
                const uint32_t i = 2 * (g + L) + half;
                const uint32_t c = hash[0], s = i >> 19;
                uint16_t& count = counter(work, eh::kCountersB, s, c);
                const uint32_t n = count;
                if (n == eh::kRows) continue;
                count = static_cast<uint16_t>(n + 1);
                cell(work, 0, s, n, c) = i;
                uint8_t* e = entry(work, 0, c, eh::kRows * s + n);
                for (int k = 0; k < 24; ++k) e[k] = hash[24 - k];
            }
        }
    }
    for (int L = 0; L < lanes; ++L)
        store64(work + (lanes == 2 ? eh::kM1LanesAVX1 : eh::kM1LanesAVX2) + 8 * L,
                nonce_word | uint64_t(eh::kBlocks + L) << 32);
}

uint32_t pair_bucket(uint8_t* work, uint32_t r, uint32_t b) {
    uint32_t* table = reinterpret_cast<uint32_t*>(work + eh::kPairTable);
    uint32_t* list = reinterpret_cast<uint32_t*>(work + eh::kPairList);
    std::memset(table, 0, 4 * eh::kClasses);
    uint32_t count = 0;
    const uint32_t o = eh::kClassOffset[r];
    for (uint32_t s = 0; s < eh::kSegments; ++s) {
        const uint32_t rows = counter(work, input_counters(r), s, b);
        for (uint32_t n = 0; n < rows; ++n) {
            const uint32_t x = eh::kRows * s + n;
            const uint16_t word = load16(entry(work, r - 1, b, x) + o);
            const uint32_t k = (r & 1) ? word >> 4 : word & 0xFFF;
            const uint32_t w = table[k], c = w >> 16;
            if (c == 0) {
                table[k] = 1u << 16 | x;
            } else if (c == 1) {
                if (count == eh::kMaxPairs) return count;
                list[count] = (w & 0xFFFF) | x << 16;
                table[k] = 2u << 16 | count;
                ++count;
            } else {
                const uint32_t q = w & 0xFFFF, Q = count;
                for (uint32_t j = 0; j + 1 < c; ++j) {
                    if (count == eh::kMaxPairs) return count;
                    list[count++] = (list[q + j] & 0xFFFF) | x << 16;
                }
                if (count == eh::kMaxPairs) return count;
                list[count++] = (list[q + c - 2] >> 16) | x << 16;
                table[k] = std::min(c + 1, eh::kClassCountCap) << 16 | Q;
            }
        }
    }
    return count;
}

uint32_t slot_reference(uint32_t b, uint32_t lo, uint32_t hi) {
    return (b % 64) << 26 | (hi * (hi - 1) / 2 + lo);
}

void decode_reference(uint32_t ref, uint32_t segment, uint32_t* b, uint32_t* lo, uint32_t* hi) {
    const uint32_t t = ref & ((1u << 26) - 1);
    // The largest h with h(h-1)/2 <= t: a square-root estimate, then corrected.
    uint64_t h = static_cast<uint64_t>((1.0 + std::sqrt(1.0 + 8.0 * t)) / 2.0);
    while (h > 1 && h * (h - 1) / 2 > t) --h;
    while ((h + 1) * h / 2 <= t) ++h;
    *b = 64 * segment + (ref >> 26);
    *hi = static_cast<uint32_t>(h);
    *lo = static_cast<uint32_t>(t - h * (h - 1) / 2);
}

void round(uint8_t* work, uint32_t r) {
    const uint32_t Ein = eh::kEntryBytes[r - 1], Eout = eh::kEntryBytes[r];
    std::memset(work + output_counters(r), 0, 2048);
    const uint32_t* list = reinterpret_cast<const uint32_t*>(work + eh::kPairList);
    for (uint32_t b = 0; b < eh::kBuckets; ++b) {
        const uint32_t pairs = pair_bucket(work, r, b);
        const uint32_t s = b / 64;
        for (uint32_t p = 0; p < pairs; ++p) {
            const uint32_t lo = list[p] & 0xFFFF, hi = list[p] >> 16;
            uint8_t x[24];
            const uint8_t* e1 = entry(work, r - 1, b, lo);
            const uint8_t* e2 = entry(work, r - 1, b, hi);
            bool zero = true;
            for (uint32_t k = 0; k < Ein; ++k) {
                x[k] = e1[k] ^ e2[k];
                zero = zero && x[k] == 0;
            }
            if (r >= 4 && zero) continue;
            // Hash byte j is entry byte 24 - j; the bucket is hash bits 20r .. 20r + 7.
            const uint32_t q = 20 * r / 8, shift = 20 * r % 8;
            const uint32_t window = uint32_t(x[24 - q]) << 8 | x[24 - q - 1];
            const uint32_t c = (window >> (8 - shift)) & 0xFF;
            uint16_t& count = counter(work, output_counters(r), s, c);
            const uint32_t n = count;
            if (n == eh::kRows) continue;
            count = static_cast<uint16_t>(n + 1);
            std::memcpy(entry(work, r, c, eh::kRows * s + n), x, Eout);
            cell(work, r, s, n, c) = slot_reference(b, lo, hi);
        }
    }
}

uint32_t final_round(uint8_t* work) {
    uint32_t found = 0;
    const uint32_t* list = reinterpret_cast<const uint32_t*>(work + eh::kPairList);
    for (uint32_t b = 0; b < eh::kBuckets; ++b) {
        const uint32_t pairs = pair_bucket(work, 9, b);
        for (uint32_t p = 0; p < pairs; ++p) {
            const uint32_t lo = list[p] & 0xFFFF, hi = list[p] >> 16;
            if (load32_exact(entry(work, 8, b, lo)) != load32_exact(entry(work, 8, b, hi)))
                continue;
            if (found == eh::kMaxCandidates) break;
            const uint64_t cand = (256ull * lo + b) | (256ull * hi + b) << 32;
            store64(work + eh::kCandidates + 8 * size_t(found), cand);
            ++found;
        }
    }
    store32(work + eh::kCandidateCount, found);
    return found;
}

int output(uint8_t* work) {
    const uint32_t candidates = load32_exact(work + eh::kCandidateCount);
    std::vector<std::vector<uint8_t>> solutions;
    for (uint32_t k = 0; k < candidates && solutions.size() < eh::kMaxSolutions; ++k) {
        const uint64_t cand = load64(work + eh::kCandidates + 8 * size_t(k));
        std::vector<uint32_t> pos = {uint32_t(cand), uint32_t(cand >> 32)};
        for (uint32_t r = 8; r >= 1; --r) {
            std::vector<uint32_t> next;
            for (uint32_t p : pos) {
                const uint32_t f = load32_exact(work + eh::kIndexArrays + r * eh::kIndexArrayBytes +
                                                4 * size_t(p));
                uint32_t b, lo, hi;
                decode_reference(f, p / eh::kPositions, &b, &lo, &hi);
                next.push_back(256 * lo + b);
                next.push_back(256 * hi + b);
            }
            pos.swap(next);
        }
        if (duped(pos.data())) continue;  // some round-0 entry used twice
        std::vector<uint32_t> idx;
        for (uint32_t p : pos) idx.push_back(load32_exact(work + eh::kIndexArrays + 4 * size_t(p)));
        for (uint32_t h = 1; h < eh::kProofSize; h *= 2)
            for (uint32_t blk = 0; blk < eh::kProofSize; blk += 2 * h)
                if (idx[blk] > idx[blk + h])
                    std::swap_ranges(idx.begin() + blk, idx.begin() + blk + h,
                                     idx.begin() + blk + h);
        solutions.push_back(GetMinimalFromIndices(idx, 20));
    }
    for (size_t k = 0; k < solutions.size(); ++k)
        std::memcpy(work + eh::kSolutionBytes * k, solutions[k].data(), eh::kSolutionBytes);
    return static_cast<int>(solutions.size());
}

int solve(uint8_t* work, uint32_t nonce_word, int lanes) {
    round0(work, nonce_word, lanes);
    for (uint32_t r = 1; r <= 8; ++r) round(work, r);
    final_round(work);
    return output(work);
}

}  // namespace eh_model

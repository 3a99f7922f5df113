#ifndef MORAINE_CUDA_OSPREY_EQUI_H
#define MORAINE_CUDA_OSPREY_EQUI_H

// The device area of one kernel-set instance: kernel working storage, then the
// BLAKE2b chaining value, the counter block and the result block. The host
// writes the input tail and the chaining value, clears counters and results,
// and reads the result block; everything else belongs to the kernels.
//
// Equihash(200,9) digits are 20 bits. Every digit is split into BUCKBITS bucket
// bits (which bucket an entry lives in) and RB rest bits (matched inside the
// bucket). An entry of level r (the XOR of 2^r leaf hashes, digits 0..r-1
// zero) keeps the hash bits after digit r's bucket bits as a big-endian bit
// string: its first RB bits are digit r's rest, then digits r+1..9.

#include <cstddef>
#include <cstdint>

#include "cuda_osprey/device_code.h"

namespace osprey {

constexpr uint32_t kLevels = 9;     // entry levels 0..8 kept for the final expansion
constexpr uint32_t kHashWords = 6;  // widest stored remainder: 189 bits
constexpr uint32_t kProofSize = 512;
constexpr uint32_t kMaxProofs = 9;
constexpr uint32_t kSpareCounters = 2 * 4096;
constexpr uint32_t kLeafPairs = 1u << 20;  // one BLAKE2b call gives two leaves

// Spare counters: what a solve had to drop, for diagnosis (zeroed with the rest).
enum spare_counter : uint32_t {
    dropped_full_bucket = 0,   // an entry found its bucket full
    dropped_full_list = 1,     // a rest value had more entries than its list holds
    dropped_full_pairs = 2,    // a bucket had more pairs than the pair list holds
    final_candidates = 3,      // all-zero collisions that reached the expansion
    duplicate_candidates = 4,  // of those, the ones with a repeated leaf
};

// Stored bits of level r: 200 - 20 r - BUCKBITS; words for them.
OSPREY_HD constexpr uint32_t stored_words(uint32_t level, uint32_t buckbits) {
    return (200 - 20 * level - buckbits + 31) / 32;
}

template <uint32_t RB, uint32_t SM>
struct equi {
    static constexpr uint32_t RESTBITS = RB;
    static constexpr uint32_t NSLOTS = SM;
    static constexpr uint32_t BUCKBITS = 20 - RB;
    static constexpr uint32_t NBUCKETS = 1u << BUCKBITS;
    static constexpr uint32_t NCOUNTERS = kSpareCounters + kLevels * NBUCKETS;

    // Remainders: even levels in hash[0], odd levels in hash[1], so a round reads
    // one and writes the other.
    uint32_t hash[2][NBUCKETS][SM][kHashWords];
    // tree[0]: leaf index; tree[r > 0]: the packed bucket and two slots of level r - 1.
    uint32_t tree[kLevels][NBUCKETS][SM];
    // Input bytes 128..139 (nonce bytes 20..31), then 4 zero bytes.
    uint32_t input_tail[4];
    uint64_t chaining[8];
    // [spare][level 0 buckets]...[level 8 buckets]: fill count of each bucket.
    uint32_t counters[NCOUNTERS];
    uint32_t proofs[kMaxProofs][kProofSize];
    uint32_t nproofs;

    OSPREY_HD static constexpr uint32_t bucket_counter(uint32_t level, uint32_t bucket) {
        return kSpareCounters + level * NBUCKETS + bucket;
    }
};

constexpr size_t kResultBytes = kMaxProofs * kProofSize * 4 + 4;  // 18436

}  // namespace osprey

#endif

#ifndef MORAINE_CUDA_OSPREY_PACKERS_H
#define MORAINE_CUDA_OSPREY_PACKERS_H

// How a tree node of level r > 0 names its two children: a bucket of level
// r - 1 and two distinct slots s0 < s1 of it, in one 32-bit word.

#include <cstdint>

#include "cuda_osprey/device_code.h"

// Bucket, s0 and s1 side by side; needs BUCKBITS + 2 * slot bits <= 32.
struct packer_default {
    template <uint32_t NBUCKETS, uint32_t NSLOTS>
    struct fits {
        static constexpr uint32_t slot_bits(uint32_t n) {
            return n <= 1 ? 0 : 1 + slot_bits((n + 1) / 2);
        }
        static constexpr uint32_t SLOTBITS = slot_bits(NSLOTS);
        static constexpr bool value = slot_bits(NBUCKETS) + 2 * SLOTBITS <= 32;
    };

    template <uint32_t NBUCKETS, uint32_t NSLOTS>
    OSPREY_HD static uint32_t pack(uint32_t bucket, uint32_t s0, uint32_t s1) {
        constexpr uint32_t B = fits<NBUCKETS, NSLOTS>::SLOTBITS;
        return (bucket << (2 * B)) | (s0 << B) | s1;
    }
    template <uint32_t NBUCKETS, uint32_t NSLOTS>
    OSPREY_HD static void unpack(uint32_t node, uint32_t& bucket, uint32_t& s0, uint32_t& s1) {
        constexpr uint32_t B = fits<NBUCKETS, NSLOTS>::SLOTBITS;
        bucket = node >> (2 * B);
        s0 = (node >> B) & ((1u << B) - 1);
        s1 = node & ((1u << B) - 1);
    }
};

// The pair s0 < s1 as its Cantor-style rank s1 (s1 + 1) / 2 + s0, so two slots
// below NSLOTS take log2(NSLOTS^2 / 2) bits instead of 2 log2(NSLOTS): 2048
// buckets of 1248 slots fit in 31 bits where side by side they would need 33.
struct packer_cantor {
    template <uint32_t NBUCKETS, uint32_t NSLOTS>
    struct fits {
        static constexpr uint64_t RANKS = uint64_t(NSLOTS) * (NSLOTS + 1) / 2;
        static constexpr bool value = RANKS * NBUCKETS <= (uint64_t(1) << 32);
    };

    template <uint32_t NBUCKETS, uint32_t NSLOTS>
    OSPREY_HD static uint32_t pack(uint32_t bucket, uint32_t s0, uint32_t s1) {
        constexpr uint32_t R = uint32_t(fits<NBUCKETS, NSLOTS>::RANKS);
        return bucket * R + s1 * (s1 + 1) / 2 + s0;
    }
    template <uint32_t NBUCKETS, uint32_t NSLOTS>
    OSPREY_HD static void unpack(uint32_t node, uint32_t& bucket, uint32_t& s0, uint32_t& s1) {
        constexpr uint32_t R = uint32_t(fits<NBUCKETS, NSLOTS>::RANKS);
        bucket = node / R;
        const uint32_t rank = node - bucket * R;
        // Float square root as first guess, then exact integer correction.
        uint32_t hi = uint32_t((sqrtf(8.0f * float(rank) + 1.0f) - 1.0f) * 0.5f);
        while (hi * (hi + 1) / 2 > rank) --hi;
        while ((hi + 1) * (hi + 2) / 2 <= rank) ++hi;
        s1 = hi;
        s0 = rank - hi * (hi + 1) / 2;
    }
};

#endif

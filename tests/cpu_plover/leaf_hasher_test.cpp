#include "cpu_plover/leaf_hasher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cpu_plover/equi_miner.h"
#include "solvers/equihash_input.h"

using namespace plover;

// The prepared two-lane path must give the digests of the plain update and
// final, for every input length: the index may land anywhere in the last
// block, or need a block of its own.
TEST(LeafHasher, MatchesPlainUpdateAndFinal) {
    const size_t header_lengths[] = {108, 0, 1, 92, 95, 96, 100, 110, 124, 125, 128, 236};
    for (size_t len : header_lengths) {
        std::string header(len, '\0');
        for (size_t i = 0; i < len; i++) header[i] = char(i * 7 + 3);
        const std::string nonce(32, '\x5c');
        blake2b_state base;
        equihash_input_state(&base, header.data(), len, nonce.data(), nonce.size());
        const leaf_hasher hasher(base);
        const uint32_t indices[][2] = {
            {0, 1}, {7, 0x12345}, {NBLOCKS - 2, NBLOCKS - 1}, {0xffffffff, 3}};
        for (const auto& pair : indices) {
            uint8_t a[DIGESTBYTES], b[DIGESTBYTES], single[DIGESTBYTES];
            hasher.digest2(pair[0], pair[1], a, b, DIGESTBYTES);
            for (int lane = 0; lane < 2; lane++) {
                blake2b_state s = base;
                const uint32_t i = pair[lane];
                const uint8_t le[4] = {uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16),
                                       uint8_t(i >> 24)};
                blake2b_update(&s, le, 4);
                uint8_t expected[DIGESTBYTES];
                blake2b_final(&s, expected, DIGESTBYTES);
                EXPECT_EQ(0, memcmp(lane == 0 ? a : b, expected, DIGESTBYTES))
                    << "input " << len + 32 << " bytes, index " << i;
                hasher.digest(i, single, DIGESTBYTES);
                EXPECT_EQ(0, memcmp(single, expected, DIGESTBYTES));
            }
        }
    }
}

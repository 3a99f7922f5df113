#include "cpu_plover/verify.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "core/utilstrencodings.h"
#include "plover_test_data.h"
#include "solvers/equihash_input.h"

using namespace plover;

namespace {

int verify_block(const MainnetBlock& b, const std::vector<uint32_t>& indices) {
    return verify(indices.data(), b.header(), 108, b.nonce(), 32);
}

TEST(Verify, AcceptsTheMainnetSolutions) {
    const auto blocks = mainnet_blocks();
    ASSERT_EQ(blocks.size(), 3u);
    for (const auto& b : blocks) {
        ASSERT_EQ(b.indices.size(), PROOFSIZE);
        const auto before = b.indices;
        EXPECT_EQ(verify_block(b, b.indices), 0);
        EXPECT_EQ(b.indices, before);
    }
}

TEST(Verify, ReportsTheFirstFaultDepthFirst) {
    const MainnetBlock b = mainnet_blocks()[0];
    const uint32_t unused = *std::max_element(b.indices.begin(), b.indices.end()) + 1;
    ASSERT_LT(unused, 0x1fffffu);  // so unused and 0x1fffff are in range and not in the proof
    struct Case {
        const char* what;
        std::function<void(std::vector<uint32_t>&)> mutate;
        int code;
    };
    const Case cases[] = {
        {"swapped halves", [](auto& v) { std::rotate(v.begin(), v.begin() + 256, v.end()); },
         POW_OUT_OF_ORDER},
        {"swapped halves deep in the second half",
         [](auto& v) { std::rotate(v.begin() + 256, v.begin() + 384, v.end()); }, POW_OUT_OF_ORDER},
        {"repeated index", [](auto& v) { v[100] = v[5]; }, POW_DUPLICATE},
        // The order test of a node precedes any hashing below it.
        {"repeat and swap",
         [](auto& v) {
             v[511] = v[0];
             std::swap(v[0], v[1]);
         },
         POW_DUPLICATE},
        {"changed leaf", [&](auto& v) { v[1] = unused; }, POW_NONZERO_XOR},
        // The whole first half is checked before the second.
        {"changed leaf in the first half, swap in the second",
         [&](auto& v) {
             v[1] = unused;
             std::rotate(v.begin() + 256, v.begin() + 384, v.end());
         },
         POW_NONZERO_XOR},
        // Indices from 2^21 on have leaf hashes too but are no part of the list.
        {"largest index in range", [](auto& v) { v[1] = 0x1fffff; }, POW_NONZERO_XOR},
        {"index 2^21", [](auto& v) { v[1] = 0x200000; }, POW_INDEX_RANGE},
        {"largest index", [](auto& v) { v[511] = 0xffffffff; }, POW_INDEX_RANGE},
        // The range is checked before anything else.
        {"out of range, repeated and swapped",
         [](auto& v) {
             v[511] = 0x200000;
             v[100] = v[5];
             std::rotate(v.begin(), v.begin() + 256, v.end());
         },
         POW_INDEX_RANGE},
    };
    for (const Case& c : cases) {
        auto v = b.indices;
        c.mutate(v);
        EXPECT_EQ(verify_block(b, v), c.code) << c.what;
    }
    EXPECT_STREQ(errstr[0], "OK");
    EXPECT_STREQ(errstr[1], "duplicate index");
    EXPECT_STREQ(errstr[2], "indices out of order");
    EXPECT_STREQ(errstr[3], "nonzero xor");
    EXPECT_STREQ(errstr[4], "index out of range");
}

TEST(Genhash, TwoIndicesShareOneDigest) {
    // Leaf hashes of the genesis input, computed with Python's hashlib.
    const MainnetBlock b = mainnet_blocks()[0];
    blake2b_state state;
    equihash_input_state(&state, b.header(), 108, b.nonce(), 32);
    struct Case {
        uint32_t index;
        const char* hex;
    };
    const Case cases[] = {
        {0, "cbc22ce0c7c2f25ecadf6001322bac47afdf2e9327cea58fcf"},
        {6, "04d21b12b1c338b5317a332d07ce1db67b9b66e32f3689db4d"},
        {7, "cabfdfe678386fba8b492667cac9e402fb298e3662dec61d35"},
    };
    for (const Case& c : cases) {
        uint8_t hash[HASHBYTES];
        genhash(&state, c.index, hash);
        EXPECT_EQ(HexStr(hash, hash + HASHBYTES), c.hex) << "index " << c.index;
    }
}

}  // namespace

// The minimal solution encoding: published-shape vectors and a bit-by-bit
// reference packer written from the definition (21 bits per index, MSB first).

#include "core/equihash_encoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

#include "core/utilstrencodings.h"
#include "tests/core/test_util.h"

namespace {

std::vector<unsigned char> BitByBit(const std::vector<eh_index>& indices, size_t bits) {
    std::vector<unsigned char> out(bits * indices.size() / 8, 0);
    size_t pos = 0;
    for (eh_index idx : indices) {
        for (size_t b = 0; b < bits; b++, pos++) {
            if (pos / 8 >= out.size()) return out;
            if ((idx >> (bits - 1 - b)) & 1)
                out[pos / 8] |= static_cast<unsigned char>(0x80 >> (pos % 8));
        }
    }
    return out;
}

}  // namespace

TEST(MinimalEncoding, Vectors) {
    const struct {
        std::vector<eh_index> indices;
        const char* hex;
    } cases[] = {
        {{0, 1, 2, 3, 4, 5, 6, 7}, "000000000040000400003000020000140000c00007"},
        {{0x123456, 0x0abcde}, "91a2b2af37"},
        {{0x1fffff}, "ffff"},
        {{0xffffffff}, "ffff"},
        {{1, 2, 3}, "00000800008000"},
        {{}, ""},
    };
    for (const auto& c : cases) {
        auto got = GetMinimalFromIndices(c.indices, 20);
        EXPECT_EQ(HexStr(got), c.hex);
        EXPECT_EQ(got, BitByBit(c.indices, 21));
    }
}

TEST(MinimalEncoding, FullSolutionIs1344BytesAndMatchesReference) {
    std::mt19937 rng(7);
    std::vector<eh_index> indices(512);
    for (auto& i : indices) i = rng() & 0x1fffff;
    auto got = GetMinimalFromIndices(indices, 20);
    ASSERT_EQ(got.size(), 1344u);
    EXPECT_EQ(got, BitByBit(indices, 21));
}

// The solutions in the real mainnet headers survive a round trip through the
// shared test reader of minimal solutions and the packer.
TEST(MinimalEncoding, MainnetSolutionsRepack) {
    for (const auto& m : LoadMainnetHeaders()) {
        std::vector<unsigned char> sol(m.bytes.begin() + 143, m.bytes.end());
        ASSERT_EQ(sol.size(), 1344u);
        std::vector<eh_index> indices = IndicesFromMinimal(sol);
        ASSERT_EQ(indices.size(), 512u);
        EXPECT_EQ(GetMinimalFromIndices(indices, 20), sol);
    }
}

TEST(MinimalEncoding, IndexToArrayIsBigEndian) {
    unsigned char a[4];
    EhIndexToArray(0x01020304, a);
    EXPECT_EQ(HexStr(a, a + 4), "01020304");
}

// The preconditions hold in release builds too: violating them would overflow
// the accumulator or write past the output.
TEST(MinimalEncoding, PreconditionsAreChecked) {
    const std::vector<eh_index> idx = {1, 2, 3, 4};
    // Near SIZE_MAX, cBitLen + 1 + 7 wraps to a small value.
    for (size_t bad : {size_t(32), size_t(40), size_t(6), size_t(0), size_t(25), size_t(31),
                       SIZE_MAX - 7, SIZE_MAX - 1, SIZE_MAX}) {
        EXPECT_THROW(GetMinimalFromIndices(idx, bad), std::invalid_argument) << bad;
    }
    for (size_t good : {7, 8, 20, 24}) {
        EXPECT_EQ(GetMinimalFromIndices(idx, good), BitByBit(idx, good + 1)) << good;
    }

    unsigned char in[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    unsigned char out[8];
    EXPECT_THROW(CompressArray(in, 8, out, 4, 21, 1), std::invalid_argument);  // wrong out_len
    EXPECT_THROW(CompressArray(in, 8, out, 5, 7, 1), std::invalid_argument);   // bit_len < 8
    EXPECT_THROW(CompressArray(in, 8, out, 6, 26, 0), std::invalid_argument);  // bit_len > 25
    // A partial trailing word: refused when it would be read, not otherwise.
    EXPECT_THROW(CompressArray(in, 5, out, 3, 21, 1), std::invalid_argument);
    EXPECT_NO_THROW(CompressArray(in, 8, out, 5, 21, 1));
    ASSERT_NO_THROW(CompressArray(in, 5, out, 1, 8, 3));
    EXPECT_EQ(out[0], 3);
}

// Arguments for which a sum or product in a plain check wraps to a small value:
// such a check lets them pass or divides by zero.
TEST(MinimalEncoding, HugeArgumentsAreRefusedWithoutWrapping) {
    const struct {
        const char* what;
        size_t in_len, out_len, bit_len, byte_pad;
    } cases[] = {
        {"bit_len SIZE_MAX", 8, 5, SIZE_MAX, 0},
        {"bit_len + 7 is 0", 8, 5, SIZE_MAX - 6, 0},
        {"word width 0", 8, 5, 21, SIZE_MAX - 2},
        {"word width 1", 8, 21, 21, SIZE_MAX - 1},
        {"8 * word width is 0", 8, 5, 21, (SIZE_MAX >> 3) - 2},
        {"bit_len * in_len wraps", SIZE_MAX, 21 * SIZE_MAX / 32, 21, 1},
    };
    unsigned char in[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    unsigned char out[32] = {};
    for (const auto& c : cases) {
        EXPECT_THROW(CompressArray(in, c.in_len, out, c.out_len, c.bit_len, c.byte_pad),
                     std::invalid_argument)
            << c.what;
    }
}

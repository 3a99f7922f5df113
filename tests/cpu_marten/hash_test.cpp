// Preparation and round 0 of both variants against the project's BLAKE2b and
// the plain model.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/blake2b.h"
#include "solvers/equihash_input.h"
#include "marten_test_util.h"
#include "tests/cpu_marten/eh_model.h"

namespace {

using namespace marten_test;

blake2b_state equihash_state(const std::vector<uint8_t>& input) {
    const char* bytes = reinterpret_cast<const char*>(input.data());
    blake2b_state S;
    equihash_input_state(&S, bytes, 108, bytes + 108, 32);
    return S;
}

std::vector<uint8_t> block_digest(const std::vector<uint8_t>& input, uint32_t g) {
    blake2b_state S = equihash_state(input);
    uint8_t le[4];
    std::memcpy(le, &g, 4);
    blake2b_update(&S, le, 4);
    std::vector<uint8_t> d(50);
    blake2b_final(&S, d.data(), 50);
    return d;
}

// The round-0 entry that holds hash index i, or null.
const uint8_t* find_hash(uint8_t* work, uint32_t i, uint32_t bucket) {
    const uint32_t s = i >> 19;
    const uint16_t n = counter(work, eh::kCountersB, s, bucket);
    for (uint32_t row = 0; row < n; ++row)
        if (cell(work, 0, s, row, bucket) == i) return entry(work, 0, bucket, eh::kRows * s + row);
    return nullptr;
}

class EachVariant : public ::testing::TestWithParam<const Variant*> {};

TEST_P(EachVariant, PreparationLeavesTheChainingValueOfTheFirst128Bytes) {
    const Variant& v = *GetParam();
    auto work = work_area();
    auto model = work_area();
    for (uint32_t n : {0u, 7u, 0xFFFFFFFFu}) {
        std::vector<uint8_t> input = bench_input(n);
        for (size_t k = 4; k < 108; ++k) input[k] = static_cast<uint8_t>(k * 37 + n);
        v.prepare(work.get(), input.data());
        const blake2b_state S = equihash_state(input);
        EXPECT_EQ(S.buflen, 12);
        EXPECT_EQ(0, std::memcmp(work.get() + eh::kChainValue, S.h, 64))
            << v.name << " nonce " << n;
        for (int L = 0; L < v.lanes; ++L)
            EXPECT_EQ(0, std::memcmp(work.get() + eh::kM0Lanes + 8 * L, input.data() + 128, 8));
        eh_model::prepare(model.get(), input.data(), v.lanes);
        EXPECT_EQ(0,
                  std::memcmp(work.get() + eh::kPrefixState, model.get() + eh::kPrefixState, 128))
            << "prefix state of " << v.name;
    }
}

TEST_P(EachVariant, HashesOfChosenBlocksEqualTheProjectsBlake2b) {
    const Variant& v = *GetParam();
    auto work = work_area();
    const uint32_t blocks[] = {0,
                               1,
                               2,
                               3,
                               4,
                               5,
                               (1u << 18) - 1,
                               1u << 18,
                               (1u << 19) + 3,
                               (1u << 20) - 4,
                               (1u << 20) - 2,
                               (1u << 20) - 1};
    for (uint32_t n : {0u, 0x12345678u}) {
        for (uint32_t word : {1u << 24, 0xFFFFFFFFu, 0x9ABCDEF0u}) {
            std::vector<uint8_t> input = bench_input(n);
            std::memcpy(input.data() + 136, &word, 4);
            v.prepare(work.get(), input.data());
            v.hash(work.get(), nonce_word(input));
            for (uint32_t g : blocks) {
                const std::vector<uint8_t> d = block_digest(input, g);
                for (uint32_t half = 0; half < 2; ++half) {
                    const uint8_t* hash = d.data() + 25 * half;
                    const uint8_t* e = find_hash(work.get(), 2 * g + half, hash[0]);
                    ASSERT_NE(e, nullptr) << v.name << " block " << g << " half " << half;
                    for (int k = 0; k < 24; ++k)
                        ASSERT_EQ(e[k], hash[24 - k]) << v.name << " block " << g << " byte " << k;
                }
            }
        }
    }
}

TEST_P(EachVariant, Round0MatchesTheModelRowForRowAndCountsEveryHash) {
    const Variant& v = *GetParam();
    auto work = work_area();
    auto model = work_area(0x5A);
    const std::vector<uint8_t> input = bench_input(3);
    v.prepare(work.get(), input.data());
    v.hash(work.get(), nonce_word(input));
    eh_model::prepare(model.get(), input.data(), v.lanes);
    eh_model::round0(model.get(), nonce_word(input), v.lanes);
    EXPECT_EQ(round_output(work.get(), 0), round_output(model.get(), 0)) << v.name;

    uint64_t total = 0;
    for (uint32_t s = 0; s < 4; ++s)
        for (uint32_t c = 0; c < 256; ++c) {
            const uint16_t n = counter(work.get(), eh::kCountersB, s, c);
            ASSERT_LE(n, eh::kRows);
            total += n;
            for (uint32_t row = 0; row < n; ++row) {
                const uint32_t i = cell(work.get(), 0, s, row, c);
                ASSERT_EQ(i >> 19, s) << "segment " << s << " holds hash index " << i;
            }
        }
    EXPECT_EQ(total, uint64_t(1) << 21);
}

// The model's digests come from the core's portable compression; check them
// against the whole BLAKE2b once, for the first and last blocks.
TEST(Model, DigestEqualsTheProjectsBlake2b) {
    auto work = work_area();
    const std::vector<uint8_t> input = bench_input(11);
    eh_model::prepare(work.get(), input.data(), 4);
    for (uint32_t g : {0u, 1u, (1u << 20) - 1}) {
        uint8_t d[50];
        eh_model::digest(work.get(), nonce_word(input), g, d);
        EXPECT_EQ(std::vector<uint8_t>(d, d + 50), block_digest(input, g)) << "block " << g;
    }
}

// The two variants fill the same slices with the same hashes, in another row order.
TEST(Variants, Round0HoldsTheSameHashesPerSlice) {
    auto a = work_area(), b = work_area();
    const std::vector<uint8_t> input = bench_input(5);
    kAVX1.prepare(a.get(), input.data());
    kAVX1.hash(a.get(), nonce_word(input));
    kAVX2.prepare(b.get(), input.data());
    kAVX2.hash(b.get(), nonce_word(input));
    ASSERT_EQ(0, std::memcmp(a.get() + eh::kCountersB, b.get() + eh::kCountersB, 2048));
    bool order_differs = false;
    for (uint32_t s = 0; s < 4; ++s)
        for (uint32_t c = 0; c < 256; ++c) {
            const uint16_t n = counter(a.get(), eh::kCountersB, s, c);
            std::vector<uint32_t> ia, ib;
            for (uint32_t row = 0; row < n; ++row) {
                ia.push_back(cell(a.get(), 0, s, row, c));
                ib.push_back(cell(b.get(), 0, s, row, c));
            }
            order_differs = order_differs || ia != ib;
            std::sort(ia.begin(), ia.end());
            std::sort(ib.begin(), ib.end());
            ASSERT_EQ(ia, ib) << "slice " << s << "/" << c;
        }
    EXPECT_TRUE(order_differs);
}

INSTANTIATE_TEST_SUITE_P(Core, EachVariant, ::testing::Values(&kAVX1, &kAVX2),
                         [](const auto& info) { return std::string(info.param->name); });

}  // namespace

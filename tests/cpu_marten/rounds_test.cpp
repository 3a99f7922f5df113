// The pairing step and the collision rounds: small fixtures in the work area
// for the limits, and whole rounds of a real solve against the plain model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "marten_test_util.h"
#include "tests/cpu_marten/eh_model.h"

namespace {

using namespace marten_test;
using Pair = std::pair<uint32_t, uint32_t>;
using Pairs = std::vector<Pair>;

// Writes the entries of bucket b that round r pairs: slice s gets one entry per
// class in classes[s]; every other byte is the row, so no two entries are equal.
void fill_bucket(uint8_t* work, uint32_t r, uint32_t b, const std::vector<uint32_t> (&classes)[4]) {
    const uint32_t o = eh::kClassOffset[r], E = eh::kEntryBytes[r - 1];
    for (uint32_t s = 0; s < 4; ++s) {
        counter(work, input_counters(r), s, b) = static_cast<uint16_t>(classes[s].size());
        for (uint32_t n = 0; n < classes[s].size(); ++n) {
            uint8_t* e = entry(work, r - 1, b, eh::kRows * s + n);
            std::memset(e, static_cast<int>(n), E);
            const uint32_t k = classes[s][n];
            const uint16_t word = (r & 1) ? static_cast<uint16_t>(k << 4 | (n & 0xF))
                                          : static_cast<uint16_t>(k | (n & 0xF) << 12);
            std::memcpy(e + o, &word, 2);
        }
    }
}

Pairs pair_list(const uint8_t* work, uint32_t count) {
    Pairs out;
    const uint32_t* list = reinterpret_cast<const uint32_t*>(work + eh::kPairList);
    for (uint32_t p = 0; p < count; ++p) out.emplace_back(list[p] & 0xFFFF, list[p] >> 16);
    return out;
}

std::vector<uint32_t> repeat(uint32_t k, size_t n) {
    return std::vector<uint32_t>(n, k);
}

struct PairCase {
    const char* name;
    uint32_t round;
    std::vector<uint32_t> classes[4];
    uint32_t pairs;
    std::function<void(const Pairs&)> check;  // may be empty
};

TEST(PairingStep, TableOfCases) {
    const PairCase cases[] = {
        {"32 entries of one class: all 496 pairs",
         1,
         {repeat(5, 32), {}, {}, {}},
         496,
         [](const Pairs& p) {
             const std::set<Pair> distinct(p.begin(), p.end());
             EXPECT_EQ(distinct.size(), 496u);
             for (auto [lo, hi] : p) EXPECT_LT(lo, hi);
         }},
        {"33 entries: the 33rd pairs with the first 30 and the 32nd",
         1,
         {repeat(9, 33), {}, {}, {}},
         527,
         [](const Pairs& p) {
             Pairs last(p.end() - 31, p.end()), expected;
             for (uint32_t lo = 0; lo < 30; ++lo) expected.emplace_back(lo, 32);
             expected.emplace_back(31, 32);
             EXPECT_EQ(last, expected);
         }},
        {"a bucket over 16384 pairs keeps its first 16384",
         2,
         {repeat(0xABC, 300), repeat(0xABC, 300), repeat(7, 2), {}},
         16384,
         {}},
        {"empty slices add nothing; slot numbers follow the segment",
         3,
         {{}, {1, 2, 1}, {2, 1}, {}},
         4,
         [](const Pairs& p) {
             EXPECT_EQ(p, (Pairs{{2896, 2898}, {2897, 5792}, {2896, 5793}, {2898, 5793}}));
         }},
        {"all slices empty", 4, {{}, {}, {}, {}}, 0, {}},
        {"final-round form, classes interleaved across slices",
         9,
         {{4095, 0, 4095}, {0}, {4095}, {0, 17}},
         6,
         [](const Pairs& p) {
             EXPECT_EQ(p,
                       (Pairs{{0, 2}, {1, 2896}, {0, 5792}, {2, 5792}, {1, 8688}, {2896, 8688}}));
         }},
    };
    auto work = work_area();
    auto model = work_area();
    for (const PairCase& c : cases) {
        const uint32_t b = 200;
        fill_bucket(work.get(), c.round, b, c.classes);
        fill_bucket(model.get(), c.round, b, c.classes);
        const uint32_t expected_count = eh_model::pair_bucket(model.get(), c.round, b);
        EXPECT_EQ(expected_count, c.pairs) << "model: " << c.name;
        const Pairs expected = pair_list(model.get(), expected_count);
        if (c.check) c.check(expected);
        for (const Variant* v : {&kAVX1, &kAVX2}) {
            const uint32_t n = v->pair(work.get(), c.round, b);
            EXPECT_EQ(pair_list(work.get(), n), expected) << v->name << ": " << c.name;
        }
    }
}

// Bucket 7 of round 0 holds 150 entries of one class whose XORs all land in
// output bucket 0 of segment 0: far more than one slice holds.
TEST(CollisionRound, AFullSliceKeeps2896AndNothingElseChanges) {
    for (const Variant* v : {&kAVX1, &kAVX2}) {
        auto work = work_area();
        std::memset(work.get() + eh::kCountersB, 0, 2048);
        const std::vector<uint32_t> classes[4] = {repeat(3, 150), {}, {}, {}};
        fill_bucket(work.get(), 1, 7, classes);
        for (uint32_t n = 0; n < 150; ++n) {  // hash bits 20..27 zero: new bucket 0
            entry(work.get(), 0, 7, n)[22] &= 0xF0;
            entry(work.get(), 0, 7, n)[21] = 0;
        }
        std::vector<uint8_t> after_slice(entry(work.get(), 1, 0, eh::kRows),
                                         entry(work.get(), 1, 0, eh::kRows) + 24);
        auto model = work_area();
        std::memcpy(model.get(), work.get(), eh::kWorkAreaBytes);
        v->round(work.get(), 1);
        eh_model::round(model.get(), 1);
        EXPECT_EQ(counter(work.get(), eh::kCountersA, 0, 0), eh::kRows) << v->name;
        uint32_t total = 0;
        for (uint32_t i = 0; i < 1024; ++i)
            total += reinterpret_cast<uint16_t*>(work.get() + eh::kCountersA)[i];
        EXPECT_EQ(total, eh::kRows) << v->name;
        EXPECT_EQ(std::vector<uint8_t>(entry(work.get(), 1, 0, eh::kRows),
                                       entry(work.get(), 1, 0, eh::kRows) + 24),
                  after_slice);
        EXPECT_EQ(round_output(work.get(), 1), round_output(model.get(), 1)) << v->name;
    }
}

// Equal entries XOR to zero: kept as an all-zero entry of bucket 0 in rounds 1
// to 3, dropped from round 4 on.
TEST(CollisionRound, ZeroXorIsKeptUpToRound3AndDroppedFromRound4) {
    struct Case {
        uint32_t round;
        uint16_t expected;
    };
    for (const Case& c : {Case{1, 1}, Case{2, 1}, Case{3, 1}, Case{4, 0}, Case{8, 0}}) {
        for (const Variant* v : {&kAVX1, &kAVX2}) {
            auto work = work_area();
            std::memset(work.get() + eh::kCountersA, 0, 4096);
            const uint32_t E = eh::kEntryBytes[c.round - 1], b = 70;
            counter(work.get(), input_counters(c.round), 1, b) = 2;
            std::memset(entry(work.get(), c.round - 1, b, eh::kRows), 0x3C, E);
            std::memset(entry(work.get(), c.round - 1, b, eh::kRows + 1), 0x3C, E);
            v->round(work.get(), c.round);
            const size_t out = output_counters(c.round);
            EXPECT_EQ(counter(work.get(), out, 1, 0), c.expected)
                << v->name << " round " << c.round;
            if (c.expected) {
                const std::vector<uint8_t> zero(eh::kEntryBytes[c.round], 0);
                EXPECT_EQ(
                    std::vector<uint8_t>(entry(work.get(), c.round, 0, eh::kRows),
                                         entry(work.get(), c.round, 0, eh::kRows) + zero.size()),
                    zero);
                EXPECT_EQ(cell(work.get(), c.round, 1, 0, 0),
                          eh_model::slot_reference(b, eh::kRows, eh::kRows + 1));
            }
        }
    }
}

TEST(SlotReference, EncodesAndDecodesEverySlotPair) {
    for (uint32_t j = 1; j < eh::kSlots; ++j) {
        for (uint32_t i : {0u, j / 2, j - 1}) {
            const uint32_t b = j % 256;
            const uint32_t ref = eh_model::slot_reference(b, i, j);
            ASSERT_EQ(ref >> 26, b % 64);
            uint32_t db, lo, hi;
            eh_model::decode_reference(ref, b / 64, &db, &lo, &hi);
            ASSERT_EQ(db, b);
            ASSERT_EQ(lo, i);
            ASSERT_EQ(hi, j);
            // The core inverts the triangular number with a rounded double square root.
            const uint32_t t = ref & ((1u << 26) - 1);
            ASSERT_EQ(static_cast<uint32_t>(std::sqrt(2.0 * t + 1.0) + 0.5), j) << "t = " << t;
        }
    }
    const uint32_t last = eh_model::slot_reference(255, 11582, 11583);
    EXPECT_EQ(last & ((1u << 26) - 1), 67088735u);
    EXPECT_EQ(last >> 26, 63u);
    uint32_t b, lo, hi;
    eh_model::decode_reference(last, 3, &b, &lo, &hi);
    EXPECT_EQ(b, 255u);
    EXPECT_EQ(lo, 11582u);
    EXPECT_EQ(hi, 11583u);
}

// The live cells of round r's index array under the given counters.
std::string index_cells(uint8_t* work, uint32_t r, const uint8_t* counters) {
    std::string out;
    for (uint32_t s = 0; s < 4; ++s)
        for (uint32_t c = 0; c < 256; ++c) {
            uint16_t n;
            std::memcpy(&n, counters + 2 * (256 * s + c), 2);
            for (uint32_t row = 0; row < n; ++row)
                out.append(reinterpret_cast<const char*>(&cell(work, r, s, row, c)), 4);
        }
    return out;
}

class WholeRounds : public ::testing::TestWithParam<const Variant*> {};

// Every step of a real solve against the model, byte for byte; and no round
// overwrites an index array that the expansion still needs.
TEST_P(WholeRounds, EveryStepEqualsTheModel) {
    const Variant& v = *GetParam();
    auto work = work_area(), model = work_area(0x11);
    const std::vector<uint8_t> input = bench_input(1);
    v.prepare(work.get(), input.data());
    v.hash(work.get(), nonce_word(input));
    eh_model::prepare(model.get(), input.data(), v.lanes);
    eh_model::round0(model.get(), nonce_word(input), v.lanes);
    std::vector<std::vector<uint8_t>> counters(9);
    std::vector<size_t> cells(9);
    auto snapshot = [&](uint32_t r) {
        const uint8_t* c = work.get() + output_counters(r);
        counters[r].assign(c, c + 2048);
        cells[r] = std::hash<std::string>()(index_cells(work.get(), r, counters[r].data()));
    };
    snapshot(0);
    for (uint32_t r = 1; r <= 8; ++r) {
        v.round(work.get(), r);
        eh_model::round(model.get(), r);
        ASSERT_EQ(round_output(work.get(), r), round_output(model.get(), r))
            << v.name << " round " << r;
        snapshot(r);
    }
    for (uint32_t r = 0; r <= 8; ++r)
        EXPECT_EQ(std::hash<std::string>()(index_cells(work.get(), r, counters[r].data())),
                  cells[r])
            << "index array " << r << " changed";
    const std::string round8 = round_output(work.get(), 8);

    const int found = v.final_round(work.get());
    const uint32_t candidates = eh_model::final_round(model.get());
    EXPECT_EQ(*reinterpret_cast<uint32_t*>(work.get() + eh::kCandidateCount), candidates);
    EXPECT_EQ(0, std::memcmp(work.get() + eh::kCandidates, model.get() + eh::kCandidates,
                             8 * size_t(candidates)));
    const int model_found = eh_model::output(model.get());
    EXPECT_EQ(found, model_found);
    EXPECT_GT(found, 0);
    EXPECT_EQ(solutions(work.get(), found), solutions(model.get(), model_found));
    // Round 8's entries lie beyond the candidate list and the expansion buffer.
    std::memcpy(work.get() + eh::kCountersB, counters[8].data(), 2048);
    EXPECT_EQ(round_output(work.get(), 8), round8);
}

INSTANTIATE_TEST_SUITE_P(Core, WholeRounds, ::testing::Values(&kAVX1, &kAVX2),
                         [](const auto& info) { return std::string(info.param->name); });

}  // namespace

// Whole solves: every solution passes the project's verifier, both variants
// find the same set, the published mainnet solutions are found, and the
// portable solver agrees where neither dropped entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "cpu_plover/cpu_plover.h"
#include "cpu_plover/verify.h"
#include "marten_test_util.h"
#include "solvers/proof_helpers.h"
#include "tests/cpu_marten/eh_model.h"
#include "tests/cpu_plover/plover_test_data.h"

namespace {

using namespace marten_test;
using Proof = std::vector<uint32_t>;

std::vector<Proof> solve(const Variant& v, uint8_t* work, const std::vector<uint8_t>& input) {
    v.prepare(work, input.data());
    const int n = v.solver(work, nonce_word(input));
    EXPECT_GE(n, 0);
    EXPECT_LE(n, 64);
    std::vector<Proof> out;
    for (const std::string& s : solutions(work, n)) out.push_back(IndicesFromMinimal(s));
    return out;
}

int verify(const std::vector<uint8_t>& input, const Proof& p) {
    const char* in = reinterpret_cast<const char*>(input.data());
    return plover::verify(p.data(), in, 108, in + 108, 32);
}

constexpr uint32_t kNonces = 8;

TEST(WholeSolve, BothVariantsFindTheSameValidSolutions) {
    auto work = work_area();
    size_t total = 0;
    for (uint32_t n = 0; n < kNonces; ++n) {
        const std::vector<uint8_t> input = bench_input(n);
        std::vector<Proof> a = solve(kAVX1, work.get(), input);
        std::vector<Proof> b = solve(kAVX2, work.get(), input);
        for (const Proof& p : b) {
            ASSERT_EQ(p.size(), 512u);
            EXPECT_EQ(verify(input, p), 0) << "nonce " << n;
        }
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        EXPECT_EQ(a, b) << "nonce " << n;
        total += b.size();
    }
    // About 1.9 solutions per nonce are expected; none at all means a broken solver.
    EXPECT_GE(total, kNonces);
}

TEST(WholeSolve, FindsThePublishedMainnetSolutions) {
    auto work = work_area();
    for (const MainnetBlock& block : mainnet_blocks()) {
        const std::vector<uint8_t> input(block.input.begin(), block.input.end());
        const std::vector<Proof> found = solve(kAVX2, work.get(), input);
        for (const Proof& p : found) EXPECT_EQ(verify(input, p), 0);
        EXPECT_NE(std::find(found.begin(), found.end(), block.indices), found.end())
            << "published solution not among " << found.size();
    }
}

// The two solvers drop different entries at their limits, so their sets may
// differ slightly; most solutions must be common.
TEST(WholeSolve, AgreesWithThePortableSolverAsSets) {
    auto work = work_area();
    cpu_plover plover;
    cpu_plover::start(plover);
    size_t common = 0, only_marten = 0, only_plover = 0;
    for (uint32_t n = 0; n < kNonces; ++n) {
        const std::vector<uint8_t> input = bench_input(n);
        const std::vector<Proof> mine = solve(kAVX2, work.get(), input);
        std::vector<Proof> theirs;
        const char* in = reinterpret_cast<const char*>(input.data());
        cpu_plover::solve(
            in, 108, in + 108, 32, [] { return false; },
            [&](const std::vector<uint32_t>& indices, size_t, const unsigned char*) {
                theirs.push_back(indices);
            },
            [] {}, plover);
        const std::set<Proof> a(mine.begin(), mine.end()), b(theirs.begin(), theirs.end());
        for (const Proof& p : a) (b.count(p) ? common : only_marten)++;
        for (const Proof& p : b) only_plover += a.count(p) ? 0 : 1;
    }
    cpu_plover::stop(plover);
    std::printf("overlap over %u nonces: %zu common, %zu only AVX2, %zu only portable\n", kNonces,
                common, only_marten, only_plover);
    RecordProperty("common", static_cast<int>(common));
    RecordProperty("only_avx2", static_cast<int>(only_marten));
    RecordProperty("only_portable", static_cast<int>(only_plover));
    EXPECT_GT(common, 0u);
    EXPECT_GE(common, 3 * (only_marten + only_plover));
}

// Every bucket of round 8 full of equal entries gives 256 x 16384 candidate
// pairs, far more than the list holds: the list stops at its room and leaves
// the round-8 entries behind it intact.
TEST(FinalRound, TheCandidateListNeverOverrunsItsRoom) {
    for (const Variant* v : {&kAVX1, &kAVX2}) {
        auto work = work_area(0);
        for (uint32_t i = 0; i < 1024; ++i)
            reinterpret_cast<uint16_t*>(work.get() + eh::kCountersB)[i] = eh::kRows;
        const int found = v->final_round(work.get());
        EXPECT_EQ(found, 0) << v->name;  // all index arrays zero: every candidate repeats
        EXPECT_EQ(*reinterpret_cast<uint32_t*>(work.get() + eh::kCandidateCount),
                  eh::kMaxCandidates);
        const uint8_t* rest = work.get() + eh::kCandidates + 8 * size_t(eh::kMaxCandidates);
        EXPECT_EQ(rest, work.get() + eh::kExpansion);
        const uint8_t* end = work.get() + eh::kWorkAreaBytes;
        EXPECT_EQ(std::count(rest, end, 0), end - rest)
            << v->name << ": bytes past the list changed";
    }
}

// Candidates whose trees are written straight into the index arrays: candidate
// k has two equal round-8 entries in bucket k, and every node's children get
// fresh slots, so each tree has 512 distinct leaves with scattered hash indices.
struct TreeFixture {
    uint8_t* work;
    uint32_t next_slot[9][256] = {};
    uint32_t next_index = 12345;

    uint32_t& word(uint32_t r, uint32_t p) {
        return *reinterpret_cast<uint32_t*>(work + eh::kIndexArrays + r * eh::kIndexArrayBytes +
                                            4 * size_t(p));
    }
    void grow(uint32_t r, uint32_t p, uint32_t k) {
        if (r == 0) {
            next_index = (next_index * 1103515245u + 12345u) & 0x1FFFFF;  // full period
            word(0, p) = next_index;
            return;
        }
        const uint32_t pb = 64 * (p / eh::kPositions) + k % 64;
        const uint32_t i = next_slot[r - 1][pb]++, j = next_slot[r - 1][pb]++;
        word(r, p) = (pb % 64) << 26 | (j * (j - 1) / 2 + i);
        grow(r - 1, 256 * i + pb, k);
        grow(r - 1, 256 * j + pb, k);
    }
    void add_candidate(uint32_t k) {
        const uint16_t rows = 2;
        std::memcpy(work + eh::kCountersB + 2 * k, &rows, 2);
        const uint32_t value = 0x12345678;
        std::memcpy(entry(work, 8, k, 0), &value, 4);
        std::memcpy(entry(work, 8, k, 1), &value, 4);
        grow(8, k, k);
        grow(8, 256 + k, k);
    }
};

bool canonical(const Proof& p) {
    if (p.size() != 512 || duped(p.data())) return false;
    for (size_t h = 1; h < p.size(); h *= 2)
        for (size_t b = 0; b < p.size(); b += 2 * h)
            if (p[b] >= p[b + h]) return false;
    return true;
}

TEST(FinalRound, WritesAtMost64SolutionsAndSkipsRepeatsWithoutCountingThem) {
    struct Case {
        const char* name;
        uint32_t candidates;
        int repeat_at;  // candidate whose later round-8 entry repeats the earlier one; -1 none
        int expected;
    };
    const Case cases[] = {
        {"64 candidates: all written", 64, -1, 64},
        {"65 candidates: the 65th is not examined", 65, -1, 64},
        {"65 with one repeat: the repeat does not count", 65, 10, 64},
        {"a single repeating candidate", 1, 0, 0},
    };
    for (const Case& c : cases) {
        for (const Variant* v : {&kAVX1, &kAVX2}) {
            auto work = work_area(0);
            TreeFixture tree{work.get()};
            for (uint32_t k = 0; k < c.candidates; ++k) tree.add_candidate(k);
            if (c.repeat_at >= 0)  // both round-8 entries made from the same round-7 pair
                tree.word(8, 256 + c.repeat_at) = tree.word(8, c.repeat_at);
            auto model = work_area(0);
            std::memcpy(model.get(), work.get(), eh::kWorkAreaBytes);
            const int found = v->final_round(work.get());
            EXPECT_EQ(found, c.expected) << v->name << ": " << c.name;
            eh_model::final_round(model.get());
            EXPECT_EQ(eh_model::output(model.get()), c.expected);
            const std::vector<std::string> got = solutions(work.get(), found);
            EXPECT_EQ(got, solutions(model.get(), found)) << v->name << ": " << c.name;
            for (const std::string& s : got) EXPECT_TRUE(canonical(IndicesFromMinimal(s)));
        }
    }
}

}  // namespace

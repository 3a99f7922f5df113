// Whole solves: every solution passes the project's verifier, both variants
// find the same set, the published mainnet solutions are found, and the
// portable solver agrees where neither dropped entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "cpu_plover/cpu_plover.h"
#include "cpu_plover/verify.h"
#include "marten_test_util.h"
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
    for (const std::string& s : solutions(work, n)) out.push_back(indices_from_minimal(s));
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

}  // namespace

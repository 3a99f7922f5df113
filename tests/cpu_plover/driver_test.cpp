// The multi-threaded round driver against the single-threaded back-end.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "cpu_plover/cpu_plover.h"
#include "cpu_plover/verify.h"
#include "cpu_plover/worker.h"
#include "plover_test_data.h"

using namespace plover;

TEST(RoundDriver, ThreadsFindTheSameProofsAsOne) {
    const MainnetBlock b = mainnet_blocks()[1];

    std::vector<std::vector<uint32_t>> single;
    cpu_plover backend;
    cpu_plover::solve(
        b.header(), 108, b.nonce(), 32, [] { return false; },
        [&](const std::vector<uint32_t>& v, size_t, const unsigned char*) { single.push_back(v); },
        [] {}, backend);

    constexpr uint32_t kThreads = 3;
    equi eq(kThreads);
    eq.setstate(b.header(), 108, b.nonce(), 32);
    std::vector<thread_ctx> ctx(kThreads);
    testing::internal::CaptureStdout();
    for (uint32_t t = 0; t < kThreads; t++) {
        ctx[t].id = t;
        ctx[t].eq = &eq;
        ASSERT_EQ(pthread_create(&ctx[t].thread, nullptr, worker, &ctx[t]), 0);
    }
    for (auto& c : ctx) pthread_join(c.thread, nullptr);
    const std::string out = testing::internal::GetCapturedStdout();

    // Thread 0 alone prints one line per round.
    std::istringstream lines(out);
    std::string line;
    std::vector<std::string> got;
    while (std::getline(lines, line)) got.push_back(line);
    ASSERT_EQ(got.size(), 10u) << out;
    EXPECT_EQ(got[0], "Digit 0");
    EXPECT_EQ(got[1].rfind("Digit 1 x", 0), 0u) << got[1];
    EXPECT_EQ(got[9], "Digit 9");

    // The threads find pairs in another order, so compare as sets.
    ASSERT_LE(eq.proof_count, MAXSOLS);
    std::vector<std::vector<uint32_t>> threaded;
    for (uint32_t s = 0; s < eq.proof_count; s++) {
        threaded.emplace_back(eq.proofs[s], eq.proofs[s] + PROOFSIZE);
        EXPECT_EQ(verify(eq.proofs[s], b.header(), 108, b.nonce(), 32), 0);
    }
    std::sort(single.begin(), single.end());
    std::sort(threaded.begin(), threaded.end());
    EXPECT_EQ(threaded, single);
    EXPECT_NE(std::find(threaded.begin(), threaded.end(), b.indices), threaded.end());
}

TEST(RoundDriver, ZeroThreadsIsRefused) {
    EXPECT_THROW(equi(0), std::runtime_error);
}

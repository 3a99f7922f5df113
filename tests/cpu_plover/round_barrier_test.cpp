#include "cpu_plover/round_barrier.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

using namespace plover;

TEST(RoundBarrier, CountZeroIsRejected) {
    plover_barrier_t b;
    errno = 0;
    EXPECT_EQ(plover_barrier_init(&b, nullptr, 0), -1);
    EXPECT_EQ(errno, EINVAL);
}

TEST(RoundBarrier, SingleThreadPassesAtOnce) {
    plover_barrier_t b;
    ASSERT_EQ(plover_barrier_init(&b, nullptr, 1), 0);
    for (int i = 0; i < 3; i++) EXPECT_EQ(plover_barrier_wait(&b), 1);
    EXPECT_EQ(plover_barrier_destroy(&b), 0);
}

TEST(RoundBarrier, LastArrivalReleasesTheOthersEveryCycle) {
    constexpr int kThreads = 4, kCycles = 50;
    plover_barrier_t b;
    ASSERT_EQ(plover_barrier_init(&b, nullptr, kThreads), 0);
    std::atomic<int> arrived[kCycles] = {};
    std::atomic<int> completers[kCycles] = {};
    std::atomic<bool> early{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([&] {
            for (int c = 0; c < kCycles; c++) {
                arrived[c]++;
                if (plover_barrier_wait(&b) == 1) completers[c]++;
                // Nobody leaves a cycle before everyone has arrived in it.
                if (arrived[c].load() != kThreads) early = true;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_FALSE(early.load());
    for (int c = 0; c < kCycles; c++) EXPECT_EQ(completers[c].load(), 1) << "cycle " << c;
    plover_barrier_destroy(&b);
}

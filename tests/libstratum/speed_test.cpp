#include "libstratum/speed.h"

#include <gtest/gtest.h>

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

namespace {

// A clock that moves only when told to.
struct FakeClock {
    Speed::TimePoint now{seconds(1000)};
    Speed::NowFunction fn() {
        return [this] { return now; };
    }
};

}  // namespace

TEST(Speed, EveryRateIsZeroRightAfterConstructionAndReset) {
    FakeClock clock;
    Speed s(15, clock.fn());
    EXPECT_EQ(s.GetHashSpeed(), 0);
    s.AddHash();
    s.AddShare();
    clock.now += seconds(3);
    EXPECT_GT(s.GetHashSpeed(), 0);
    s.Reset();
    EXPECT_EQ(s.GetHashSpeed(), 0);
    EXPECT_EQ(s.GetSolutionSpeed(), 0);
    EXPECT_EQ(s.GetShareSpeed(), 0);
    EXPECT_EQ(s.GetShareOKSpeed(), 0);
}

TEST(Speed, FullWindowDividesByTheIntervalAndDropsOldStamps) {
    FakeClock clock;
    Speed s(15, clock.fn());
    // 10 stamps that will fall out of the window, then 30 inside it.
    for (int i = 0; i < 10; ++i) s.AddHash();
    clock.now += seconds(20);
    for (int i = 0; i < 30; ++i) {
        s.AddHash();
        clock.now += milliseconds(100);
    }
    EXPECT_DOUBLE_EQ(s.GetHashSpeed(), 2.0);
    EXPECT_DOUBLE_EQ(s.GetHashSpeed(), 2.0);
    // The 10 old stamps were removed by the read: a window reaching back to the
    // start (where they sat) now finds only the 30.
    clock.now = Speed::TimePoint(seconds(1014));
    EXPECT_DOUBLE_EQ(s.GetHashSpeed(), 30.0 / 14);
}

TEST(Speed, BeforeTheWindowFillsDividesByWholeMillisecondsSinceStart) {
    FakeClock clock;
    Speed s(15, clock.fn());
    for (int i = 0; i < 5; ++i) s.AddSolution();
    clock.now += nanoseconds(2500900000);  // 2,500.9 ms: counted as 2.5 s
    EXPECT_DOUBLE_EQ(s.GetSolutionSpeed(), 2.0);
}

TEST(Speed, LessThanOneMillisecondAfterStartIsZero) {
    FakeClock clock;
    Speed s(15, clock.fn());
    s.AddShare();
    clock.now += nanoseconds(999999);
    EXPECT_EQ(s.GetShareSpeed(), 0);
}

TEST(Speed, StampExactlyAtTheCutIsCounted) {
    FakeClock clock;
    Speed s(15, clock.fn());
    clock.now += seconds(5);
    s.AddShareOK();            // at start + 5 s
    clock.now += seconds(15);  // the window now begins exactly at that stamp
    EXPECT_DOUBLE_EQ(s.GetShareOKSpeed(), 1.0 / 15);
    clock.now += nanoseconds(1);
    EXPECT_EQ(s.GetShareOKSpeed(), 0);
}

TEST(Speed, ListsAreIndependent) {
    FakeClock clock;
    Speed s(15, clock.fn());
    s.AddShare();
    s.AddShare();
    s.AddShareOK();
    clock.now += seconds(1);
    EXPECT_DOUBLE_EQ(s.GetShareSpeed(), 2.0);
    EXPECT_DOUBLE_EQ(s.GetShareOKSpeed(), 1.0);
    EXPECT_EQ(s.GetHashSpeed(), 0);
    EXPECT_EQ(s.GetSolutionSpeed(), 0);
}

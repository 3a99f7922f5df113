#include "libstratum/speed.h"

#include <algorithm>

Speed speed(15);

namespace {
int64_t to_ns(Speed::TimePoint t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}
}  // namespace

Speed::Speed(int interval) : Speed(interval, [] { return Clock::now(); }) {}

Speed::Speed(int interval, NowFunction now)
    : interval(interval), now(std::move(now)), start_ns(to_ns(this->now())) {}

Speed::~Speed() = default;

void Speed::Add(std::vector<TimePoint>& list, std::mutex& mutex) {
    std::lock_guard<std::mutex> lock(mutex);
    // Stamped under the lock, so every list stays in ascending order.
    list.push_back(now());
}

double Speed::Get(std::vector<TimePoint>& list, std::mutex& mutex) {
    const TimePoint t = now();
    const TimePoint start{std::chrono::nanoseconds(start_ns.load())};
    const TimePoint window_start = t - std::chrono::seconds(interval);
    double seconds;
    TimePoint cut;
    if (window_start < start) {
        // The window reaches back before counting began: divide by the time counted.
        const int64_t ms =
            std::chrono::duration_cast<std::chrono::nanoseconds>(t - start).count() / 1000000;
        seconds = static_cast<double>(ms) / 1000.0;
        cut = start;
    } else {
        seconds = interval;
        cut = window_start;
    }
    size_t count;
    {
        std::lock_guard<std::mutex> lock(mutex);
        list.erase(list.begin(), std::lower_bound(list.begin(), list.end(), cut));
        count = list.size();
    }
    if (seconds <= 0) return 0;
    return static_cast<double>(count) / seconds;
}

void Speed::AddHash() {
    Add(hashes, hashes_mutex);
}
void Speed::AddSolution() {
    Add(solutions, solutions_mutex);
}
void Speed::AddShare() {
    Add(shares, shares_mutex);
}
void Speed::AddShareOK() {
    Add(sharesOK, sharesOK_mutex);
}

double Speed::GetHashSpeed() {
    return Get(hashes, hashes_mutex);
}
double Speed::GetSolutionSpeed() {
    return Get(solutions, solutions_mutex);
}
double Speed::GetShareSpeed() {
    return Get(shares, shares_mutex);
}
double Speed::GetShareOKSpeed() {
    return Get(sharesOK, sharesOK_mutex);
}

void Speed::Reset() {
    // One lock at a time, never two: there is no lock order to keep.
    {
        std::lock_guard<std::mutex> lock(hashes_mutex);
        hashes.clear();
    }
    {
        std::lock_guard<std::mutex> lock(solutions_mutex);
        solutions.clear();
    }
    {
        std::lock_guard<std::mutex> lock(shares_mutex);
        shares.clear();
    }
    {
        std::lock_guard<std::mutex> lock(sharesOK_mutex);
        sharesOK.clear();
    }
    start_ns.store(to_ns(now()));
}

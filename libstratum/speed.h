#ifndef MORAINE_LIBSTRATUM_SPEED_H
#define MORAINE_LIBSTRATUM_SPEED_H

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

// Rolling event rates over a sliding window: each event is a time stamp, a rate
// is the stamps inside the window divided by the window's length (or, before
// the window has filled since the start, by the time since the start).
class Speed {
  public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;
    // Where "now" comes from; tests put a fake clock here.
    using NowFunction = std::function<TimePoint()>;

    explicit Speed(int interval);
    Speed(int interval, NowFunction now);
    virtual ~Speed();

    Speed(const Speed&) = delete;
    Speed& operator=(const Speed&) = delete;

    void AddHash();
    void AddSolution();
    void AddShare();
    void AddShareOK();

    // Events per second.
    double GetHashSpeed();
    double GetSolutionSpeed();
    double GetShareSpeed();
    double GetShareOKSpeed();

    // Forgets every event and restarts the window at now.
    void Reset();

  private:
    void Add(std::vector<TimePoint>& list, std::mutex& mutex);
    double Get(std::vector<TimePoint>& list, std::mutex& mutex);

    int interval;
    NowFunction now;
    // Nanoseconds of the clock's own epoch; read without the list locks.
    std::atomic<int64_t> start_ns;
    std::vector<TimePoint> hashes;
    std::vector<TimePoint> solutions;
    std::vector<TimePoint> shares;
    std::vector<TimePoint> sharesOK;
    std::mutex hashes_mutex;
    std::mutex solutions_mutex;
    std::mutex shares_mutex;
    std::mutex sharesOK_mutex;
};

// The program's rates, over 15 seconds.
extern Speed speed;

#endif

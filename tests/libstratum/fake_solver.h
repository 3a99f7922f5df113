#ifndef MORAINE_TESTS_LIBSTRATUM_FAKE_SOLVER_H
#define MORAINE_TESTS_LIBSTRATUM_FAKE_SOLVER_H

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/uint256.h"
#include "solvers/ISolver.h"

// A solver whose solves the test lets through one at a time. A solve first
// records its input, then waits until the test grants it (allow), its cancel
// callback fires, or the miner stops mining (when endsOnStop); only a granted
// solve runs the test's onSolve hook and reports hash_done.
class FakeSolver : public ISolver {
  public:
    struct Call {
        std::string header;
        std::vector<unsigned char> nonce;
    };
    using Hook = std::function<void(int call, const SolutionFound&)>;

    FakeSolver(SolverKind kind, std::string name) : kind_(kind), name_(std::move(name)) {}

    // Solves that may run without waiting for allow().
    void allow(int solves) {
        std::lock_guard<std::mutex> lock(mutex_);
        budget_ += solves;
        cv_.notify_all();
    }
    void setHook(Hook hook) {
        std::lock_guard<std::mutex> lock(mutex_);
        hook_ = std::move(hook);
    }
    // The miner whose stop ends a waiting solve; none: only allow or cancel do.
    void endOnStopOf(const std::function<bool()>& mining) {
        std::lock_guard<std::mutex> lock(mutex_);
        mining_ = mining;
    }
    void blockStart() { startBlocked_ = true; }
    void releaseStart() {
        std::lock_guard<std::mutex> lock(mutex_);
        startBlocked_ = false;
        cv_.notify_all();
    }
    void throwOnStart(const std::string& what) { startError_ = what; }

    std::vector<Call> calls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    int returned() {
        std::lock_guard<std::mutex> lock(mutex_);
        return returned_;
    }
    int stops() {
        std::lock_guard<std::mutex> lock(mutex_);
        return stops_;
    }
    // Waits up to 10 s until at least n solves have begun.
    bool waitForCalls(size_t n) {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return calls_.size() >= n; });
    }
    bool waitForReturned(int n) {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return returned_ >= n; });
    }

    void start() override {
        if (!startError_.empty()) throw std::runtime_error(startError_);
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [&] { return !startBlocked_; });
    }
    void stop() override {
        std::lock_guard<std::mutex> lock(mutex_);
        ++stops_;
    }
    void solve(const char* header, unsigned int header_len, const char* nonce,
               unsigned int nonce_len, CancelRequested cancel_requested,
               SolutionFound solution_found, HashDone hash_done) override {
        std::unique_lock<std::mutex> lock(mutex_);
        const int call = static_cast<int>(calls_.size());
        calls_.push_back({std::string(header, header_len),
                          std::vector<unsigned char>(nonce, nonce + nonce_len)});
        cv_.notify_all();
        bool granted = false;
        for (;;) {
            if (budget_ > 0) {
                --budget_;
                granted = true;
                break;
            }
            if (cancel_requested() || (mining_ && !mining_())) break;
            cv_.wait_for(lock, std::chrono::milliseconds(1));
        }
        Hook hook = hook_;
        lock.unlock();
        if (granted) {
            if (hook) hook(call, solution_found);
            hash_done();
        }
        lock.lock();
        ++returned_;
        cv_.notify_all();
    }
    std::string getdevinfo() override { return "fake device"; }
    std::string getname() override { return name_; }
    SolverKind GetType() const override { return kind_; }

  private:
    SolverKind kind_;
    std::string name_;
    std::mutex mutex_;
    std::condition_variable cv_;
    int budget_ = 0;
    Hook hook_;
    std::function<bool()> mining_;
    bool startBlocked_ = false;
    std::string startError_;
    std::vector<Call> calls_;
    int returned_ = 0;
    int stops_ = 0;
};

#endif

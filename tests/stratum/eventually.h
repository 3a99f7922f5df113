#ifndef MORAINE_TESTS_STRATUM_EVENTUALLY_H
#define MORAINE_TESTS_STRATUM_EVENTUALLY_H

#include <chrono>
#include <functional>
#include <thread>

// Polls `condition` every 5 ms until it holds or `timeout` has passed, so a
// test waits on what another thread does without a fixed sleep.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

#endif

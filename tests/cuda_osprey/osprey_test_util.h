#ifndef MORAINE_TESTS_CUDA_OSPREY_OSPREY_TEST_UTIL_H
#define MORAINE_TESTS_CUDA_OSPREY_OSPREY_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cuda_osprey/device_api.h"

// Routes the back-end's device calls to `api` for one test.
class DeviceApiScope {
  public:
    explicit DeviceApiScope(osprey::device_api& api) { osprey::use_device_api(&api); }
    ~DeviceApiScope() { osprey::use_device_api(nullptr); }
    DeviceApiScope(const DeviceApiScope&) = delete;
    DeviceApiScope& operator=(const DeviceApiScope&) = delete;
};

// What one solve handed to its callbacks.
struct SolveOutcome {
    std::vector<std::vector<uint32_t>> proofs;
    int hash_done = 0;
    int cancel_polls = 0;
    std::string events;  // c: cancel_requested, s: solution_found, h: hash_done
};

// One solve of `header` and a 32-byte `nonce` through anything that takes
// ISolver's solve arguments (a solver or a GPU context); `cancel` is what
// cancel_requested answers. Solutions must come as indices (20-bit digits, no
// compressed form).
template <typename Solving>
SolveOutcome solve_once(Solving& solver, const std::string& header, const char* nonce,
                        bool cancel = false) {
    SolveOutcome out;
    solver.solve(
        header.data(), unsigned(header.size()), nonce, 32,
        [&] {
            ++out.cancel_polls;
            out.events += 'c';
            return cancel;
        },
        [&](const std::vector<uint32_t>& indices, size_t size, const unsigned char* compressed) {
            EXPECT_EQ(size, 20u);
            EXPECT_EQ(compressed, nullptr);
            out.proofs.push_back(indices);
            out.events += 's';
        },
        [&] {
            ++out.hash_done;
            out.events += 'h';
        });
    return out;
}

#endif

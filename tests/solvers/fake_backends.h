#ifndef MORAINE_TESTS_SOLVERS_FAKE_BACKENDS_H
#define MORAINE_TESTS_SOLVERS_FAKE_BACKENDS_H

#include <atomic>
#include <cstddef>

// Stand-ins for the real back-ends behind the maker seam, so that factory and
// driver tests run without a GPU and without the solver cores.

// Back-end objects of the fakes now alive: a leak shows as a count above zero.
extern std::atomic<int> fake_backends_alive;

// The work areas the fake CPU back-ends report: round MiB counts, unlike the
// real ones, so that the memory figures of a test can be worked out by hand.
constexpr std::size_t kFakeMartenWorkArea = std::size_t(160) << 20;
constexpr std::size_t kFakePloverWorkArea = std::size_t(128) << 20;

// The arguments of the last NewCUDASolverOsprey call.
struct FakeOspreyCall {
    int platform_id = -1, device_id = -1, blocks = -1, threads_per_block = -1;
};
extern FakeOspreyCall last_osprey_call;

// NewCUDASolverOsprey refuses these devices like a too-old GPU would.
constexpr int kRefusedDevice = 99;      // std::runtime_error
constexpr int kOutOfMemoryDevice = 98;  // std::bad_alloc
extern const char* const kRefusedDeviceMessage;

// What the fake print_cuda_info writes to standard output.
extern const char* const kFakeCudaListing;

#endif

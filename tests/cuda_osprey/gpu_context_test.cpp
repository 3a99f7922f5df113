// The host side of a GPU context over a scripted device: device set-up and its
// bookkeeping, the upload, the launches, cancellation, the read-back and what
// is delivered from it, and every failure's exact text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/blake2b.h"
#include "cuda_osprey/eq_cuda_context.h"
#include "cuda_osprey/launch_table.h"
#include "fake_device.h"
#include "osprey_test_util.h"

namespace {

using Context1 = eq_cuda_context<9, 1248, 12, 640, packer_cantor>;
using Context2 = eq_cuda_context<8, 640, 12, 512, packer_default>;
constexpr size_t kCountWord = osprey::kMaxProofs * osprey::kProofSize;

SolveOutcome run_solve(eq_cuda_context_interface& context, bool cancel = false,
                       const char* nonce = nullptr) {
    const char zero_nonce[32] = {};
    return solve_once(context, std::string(108, '\x01'), nonce ? nonce : zero_nonce, cancel);
}

// A canonical proof of distinct indices: base, base + 1, ..., ascending.
std::vector<uint32_t> ascending_row(uint32_t base) {
    std::vector<uint32_t> row(512);
    std::iota(row.begin(), row.end(), base);
    return row;
}

class GpuContext : public ::testing::Test {
  protected:
    void SetUp() override { std::fill(std::begin(dev_init_done), std::end(dev_init_done), 0); }
    void put_row(size_t s, const std::vector<uint32_t>& row) {
        std::copy(row.begin(), row.end(), device.result_block.begin() + s * 512);
    }
    void set_count(uint32_t n) { device.result_block[kCountWord] = n; }

    FakeDevice device;
    DeviceApiScope scope{device};
};

TEST_F(GpuContext, NoProofsGiveOneHashDoneAndTheUploadCarriesTheWholeInput) {
    Context1 context(0);
    char nonce[32];
    for (int i = 0; i < 32; ++i) nonce[i] = char(0xa0 + i);
    const SolveOutcome out = run_solve(context, false, nonce);
    EXPECT_TRUE(out.proofs.empty());
    EXPECT_EQ(out.hash_done, 1);
    EXPECT_EQ(out.cancel_polls, 1);
    EXPECT_EQ(device.queued, 10);
    EXPECT_EQ(device.last_memset_bytes, 106496u + 18436u);
    EXPECT_EQ(device.last_flags, 4u);

    // Nonce bytes 20..31, 4 zero bytes, then the chaining value after the first block.
    ASSERT_EQ(device.last_upload.size(), 80u);
    EXPECT_EQ(0, std::memcmp(device.last_upload.data(), nonce + 20, 12));
    EXPECT_EQ(std::vector<unsigned char>(4, 0),
              std::vector<unsigned char>(device.last_upload.begin() + 12,
                                         device.last_upload.begin() + 16));
    blake2b_state state;
    const std::string header(108, '\x01');
    setheader(&state, header.data(), 108, nonce, 32);
    EXPECT_EQ(0, std::memcmp(device.last_upload.data() + 16, state.h, 64));
}

TEST_F(GpuContext, SecondInstanceClearsItsLargerCounterBlock) {
    Context2 context(0);
    run_solve(context);
    EXPECT_EQ(device.last_memset_bytes, 180224u + 18436u);
}

TEST_F(GpuContext, RowsAreCheckedOrderedAndDeliveredUpToNine) {
    // Row 0: fully reversed (every pair, quadruple, ... reversed) -> ascending.
    std::vector<uint32_t> reversed = ascending_row(1000);
    std::reverse(reversed.begin(), reversed.end());
    put_row(0, reversed);
    // Row 1: a repeated index: skipped.
    std::vector<uint32_t> duplicate = ascending_row(5000);
    duplicate[300] = duplicate[7];
    put_row(1, duplicate);
    // Rows 2..8: canonical already: unchanged.
    for (size_t s = 2; s < 9; ++s) put_row(s, ascending_row(uint32_t(10000 * s)));
    set_count(12);  // more than the block holds: only 9 rows are read

    Context1 context(0);
    const SolveOutcome out = run_solve(context);
    ASSERT_EQ(out.proofs.size(), 8u);
    EXPECT_EQ(out.proofs[0], ascending_row(1000));
    for (size_t s = 2; s < 9; ++s) EXPECT_EQ(out.proofs[s - 1], ascending_row(uint32_t(10000 * s)));
    // Cancellation is asked once before the read-back; hash_done comes last.
    EXPECT_EQ(out.events, "c" + std::string(8, 's') + "h");
}

TEST_F(GpuContext, HalvesSwapAtEveryLevelByTheirFirstIndex) {
    // Build a canonical row, then swap the halves of some subtrees at several levels.
    std::vector<uint32_t> canonical = ascending_row(0);
    std::vector<uint32_t> shuffled = canonical;
    for (uint32_t level : {0u, 3u, 8u})
        for (uint32_t i = 0; i < 512; i += 4u << level)
            std::swap_ranges(shuffled.begin() + i, shuffled.begin() + i + (1u << level),
                             shuffled.begin() + i + (1u << level));
    put_row(0, shuffled);
    set_count(1);
    Context1 context(0);
    const SolveOutcome out = run_solve(context);
    ASSERT_EQ(out.proofs.size(), 1u);
    EXPECT_EQ(out.proofs[0], canonical);
}

TEST_F(GpuContext, CancelAfterTheFourthLaunchStopsEverythingAndTheNextSolveWorks) {
    put_row(0, ascending_row(0));
    set_count(1);
    Context1 context(0);
    const SolveOutcome cancelled = run_solve(context, true);
    EXPECT_EQ(device.queued, 4);
    EXPECT_EQ(device.count("copy_to_host"), 0);
    EXPECT_TRUE(cancelled.proofs.empty());
    EXPECT_EQ(cancelled.hash_done, 0);

    const SolveOutcome next = run_solve(context);
    EXPECT_EQ(device.queued, 14);
    EXPECT_EQ(next.proofs.size(), 1u);
    EXPECT_EQ(next.hash_done, 1);
}

TEST_F(GpuContext, InputOfOtherLengthsIsRefusedBeforeAnyDeviceWork) {
    Context1 context(0);
    const size_t before = device.calls.size();
    const std::string header(140, '\0');
    const char nonce[32] = {};
    int callbacks = 0;
    for (auto lengths : {std::pair<unsigned, unsigned>{140, 0}, {108, 31}, {107, 32}}) {
        EXPECT_THROW(
            context.solve(
                header.data(), lengths.first, nonce, lengths.second,
                [&] { return ++callbacks, false; },
                [&](const std::vector<uint32_t>&, size_t, const unsigned char*) { ++callbacks; },
                [&] { ++callbacks; }),
            std::runtime_error);
    }
    EXPECT_EQ(device.calls.size(), before);
    EXPECT_EQ(callbacks, 0);
}

struct SolveFailure {
    const char* call;
    int order;  // for queue_kernel
    const char* text;
    int cancel_polls;
};

TEST_F(GpuContext, EachFailingSolveCallRaisesItsTextAndCallsNothingAfter) {
    const SolveFailure cases[] = {
        {"copy_to_device", -1, "CUDA error 'fake error 1' in func 'solve' line 2069", 0},
        {"memset_device", -1, "CUDA error 'fake error 1' in func 'solve' line 2071", 0},
        {"queue_kernel", 0, "CUDA error 'fake error 98' in func 'solve' line 2080", 0},
        {"queue_kernel", 6, "CUDA error 'fake error 98' in func 'solve' line 2080", 1},
        {"queue_kernel", 9, "CUDA error 'fake error 98' in func 'solve' line 2080", 1},
        {"copy_to_host", -1, "CUDA error 'fake error 1' in func 'solve' line 2095", 1},
    };
    put_row(0, ascending_row(0));
    set_count(1);
    Context1 context(0);
    for (const SolveFailure& c : cases) {
        SCOPED_TRACE(std::string(c.call) + " " + std::to_string(c.order));
        device.fail.clear();
        device.fail_queue_order = -1;
        if (std::string(c.call) == "queue_kernel")
            device.fail_queue_order = c.order;
        else
            device.fail[c.call] = 1;
        SolveOutcome out;
        try {
            out = run_solve(context);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
        EXPECT_TRUE(out.proofs.empty());
        EXPECT_EQ(out.hash_done, 0);
    }
}

TEST_F(GpuContext, ErrorTextsAreCutAt510Characters) {
    device.long_error = std::string(600, 'x');
    device.fail["memset_device"] = 1;
    Context1 context(0);
    try {
        run_solve(context);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::strlen(e.what()), 510u);
    }
}

struct SetupFailure {
    const char* call;
    bool second_context;  // the failing construction is the device's second one
    const char* text;
    std::vector<std::string> calls;  // what the failing construction called, rollback included
};

TEST_F(GpuContext, EachFailingSetupCallRaisesItsTextAndLeavesNoTrace) {
    const std::vector<std::string> runtime = {"set_device", "device_reset", "set_device_flags"};
    const std::vector<std::string> driver = {"cu_device_get", "cu_ctx_create",
                                             "cu_ctx_push_current"};
    const SetupFailure cases[] = {
        {"set_device",
         false,
         "CUDA error 'fake error 7' in func 'eq_cuda_context' line 1995",
         {"set_device"}},
        {"device_reset",
         false,
         "CUDA error 'fake error 7' in func 'eq_cuda_context' line 1996",
         {"set_device", "device_reset"}},
        {"set_device_flags", false, "CUDA error 'fake error 7' in func 'eq_cuda_context' line 1997",
         runtime},
        {"cu_device_get",
         true,
         "CUDA error DRIVER: '7' in func 'eq_cuda_context' line 2031",
         {"cu_device_get"}},
        {"cu_ctx_create",
         true,
         "CUDA error DRIVER: '7' in func 'eq_cuda_context' line 2032",
         {"cu_device_get", "cu_ctx_create"}},
        {"cu_ctx_push_current",
         true,
         "CUDA error DRIVER: '7' in func 'eq_cuda_context' line 2033",
         {"cu_device_get", "cu_ctx_create", "cu_ctx_push_current", "cu_ctx_destroy"}},
        // Failing late, the construction takes back its device set-up: the
        // only context resets the device, a second one drops its own.
        {"malloc_device",
         false,
         "CUDA: failed to alloc memory",
         {"set_device", "device_reset", "set_device_flags", "malloc_device", "device_reset"}},
        {"malloc_device",
         true,
         "CUDA: failed to alloc memory",
         {"cu_device_get", "cu_ctx_create", "cu_ctx_push_current", "malloc_device",
          "cu_ctx_destroy"}},
    };
    for (const SetupFailure& c : cases) {
        SCOPED_TRACE(std::string(c.call) + (c.second_context ? " (second)" : ""));
        device.fail.clear();
        std::unique_ptr<Context1> first;
        if (c.second_context) first = std::make_unique<Context1>(3);
        const int count_before = dev_init_done[3];
        device.fail[c.call] = 7;
        device.calls.clear();
        try {
            Context1 context(3);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
        EXPECT_EQ(device.calls, c.calls);
        EXPECT_EQ(dev_init_done[3], count_before);
        EXPECT_TRUE(dev_init.try_lock());
        dev_init.unlock();
        EXPECT_EQ(device.live_driver_contexts, 0);  // a driver context made on the way is destroyed
        device.fail.clear();
        first.reset();
        EXPECT_EQ(device.allocations, 0);
        EXPECT_EQ(dev_init_done[3], 0);
    }
}

// The device calls of a context's life, in order, on either path.
TEST_F(GpuContext, ConstructionSolveAndDestructionCallTheDeviceInOrder) {
    std::vector<std::string> solve = {"copy_to_device", "memset_device"};
    solve.insert(solve.end(), 10, "queue_kernel");
    solve.push_back("copy_to_host");

    auto runtime_path = std::make_unique<Context1>(4);
    EXPECT_EQ(device.calls, (std::vector<std::string>{"set_device", "device_reset",
                                                      "set_device_flags", "malloc_device"}));
    device.calls.clear();
    auto driver_path = std::make_unique<Context1>(4);
    EXPECT_EQ(device.calls, (std::vector<std::string>{"cu_device_get", "cu_ctx_create",
                                                      "cu_ctx_push_current", "malloc_device"}));
    device.calls.clear();
    run_solve(*driver_path);
    EXPECT_EQ(device.calls, solve);

    device.calls.clear();
    driver_path.reset();
    runtime_path.reset();
    EXPECT_EQ(device.calls, (std::vector<std::string>{"free_device", "cu_ctx_destroy",
                                                      "free_device", "device_reset"}));
}

TEST_F(GpuContext, DeviceIdsOutsideZeroToSevenAreRefusedBeforeAnyDeviceCall) {
    for (int id : {-1, 8, 100}) {
        EXPECT_THROW(Context1 context(id), std::runtime_error);
    }
    EXPECT_TRUE(device.calls.empty());
}

// Two contexts on one device, destroyed in either order: the first takes the
// runtime path, the second a driver context of its own; the device is reset
// only when the last one goes, and a context made while one still lives never
// resets it under that one.
TEST_F(GpuContext, ContextsOnOneDeviceShareItAndTheLastOneResetsIt) {
    for (bool runtime_path_first : {true, false}) {
        SCOPED_TRACE(runtime_path_first ? "runtime-path context destroyed first"
                                        : "driver-path context destroyed first");
        device.calls.clear();
        // Held as the back-end holds them: through the interface.
        std::unique_ptr<eq_cuda_context_interface> runtime_path = std::make_unique<Context1>(2);
        EXPECT_EQ(dev_init_done[2], 1);
        EXPECT_EQ(device.count("set_device"), 1);
        EXPECT_EQ(device.live_driver_contexts, 0);

        std::unique_ptr<eq_cuda_context_interface> driver_path = std::make_unique<Context2>(2);
        EXPECT_EQ(dev_init_done[2], 2);
        EXPECT_EQ(device.live_driver_contexts, 1);
        EXPECT_EQ(device.last_flags, 4u);

        (runtime_path_first ? runtime_path : driver_path).reset();
        EXPECT_EQ(dev_init_done[2], 1);
        EXPECT_EQ(device.count("device_reset"), 1);

        // The device still serves the other context: a new one gets its own.
        auto while_one_lives = std::make_unique<Context1>(2);
        EXPECT_EQ(device.count("device_reset"), 1);
        EXPECT_EQ(dev_init_done[2], 2);
        while_one_lives.reset();

        (runtime_path_first ? driver_path : runtime_path).reset();
        EXPECT_EQ(dev_init_done[2], 0);
        EXPECT_EQ(device.live_driver_contexts, 0);
        EXPECT_EQ(device.count("device_reset"), 2);
        EXPECT_EQ(device.allocations, 0);

        // And the device is fresh again: the next context takes the runtime path.
        Context1 next(2);
        EXPECT_EQ(device.count("set_device_flags"), 2);
        EXPECT_EQ(device.live_driver_contexts, 0);
    }
}

// The fixed launch geometry, order by order, for both kernel sets.
TEST(LaunchTable, EveryKernelHasItsFixedGridAndBlock) {
    const struct {
        const char* kernel;
        osprey::launch_shape first, second;
    } table[osprey::kKernelCount] = {
        {"digit_first", {8192, 128}, {8192, 128}}, {"digit_1", {4096, 512}, {4096, 512}},
        {"digit_2", {2048, 640}, {4096, 512}},     {"digit_3", {2048, 640}, {4096, 512}},
        {"digit_4", {2048, 640}, {4096, 512}},     {"digit_5", {2048, 640}, {4096, 512}},
        {"digit_6", {2048, 512}, {4096, 256}},     {"digit_7", {2048, 512}, {4096, 256}},
        {"digit_8", {2048, 512}, {4096, 256}},     {"digit_last_wdc", {4096, 128}, {4096, 128}},
    };
    for (int order = 0; order < osprey::kKernelCount; ++order) {
        const auto first = osprey::kernel_shape<9, 640>(order);
        const auto second = osprey::kernel_shape<8, 512>(order);
        EXPECT_EQ(first.grid, table[order].first.grid) << table[order].kernel;
        EXPECT_EQ(first.block, table[order].first.block) << table[order].kernel;
        EXPECT_EQ(second.grid, table[order].second.grid) << table[order].kernel;
        EXPECT_EQ(second.block, table[order].second.block) << table[order].kernel;
    }
}

struct SortPairCase {
    const char* name;
    std::vector<uint32_t> block;
    std::vector<uint32_t> expected;
};

TEST(SortPair, SwapsExactlyWhenTheSecondHalfIsSmaller) {
    const SortPairCase cases[] = {
        {"in order", {1, 9, 2, 0}, {1, 9, 2, 0}},
        {"second smaller at first index", {5, 1, 3, 9}, {3, 9, 5, 1}},
        {"equal leading, decided later", {4, 8, 4, 2}, {4, 2, 4, 8}},
        {"equal leading, already in order", {4, 2, 4, 8}, {4, 2, 4, 8}},
        {"equal halves stay", {6, 6, 6, 6}, {6, 6, 6, 6}},
        {"unsigned comparison", {0xffffffffu, 0, 1, 0}, {1, 0, 0xffffffffu, 0}},
        {"single pair", {7, 3}, {3, 7}},
    };
    for (const SortPairCase& c : cases) {
        std::vector<uint32_t> block = c.block;
        sort_pair(block.data(), uint32_t(block.size() / 2));
        EXPECT_EQ(block, c.expected) << c.name;
    }
}

}  // namespace

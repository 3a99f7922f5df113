// The back-end's contract over a fake core (callback order, cancellation, the
// bytes handed over), its work-area lifecycle, and one real solve through the
// solver interface.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cpu_marten/cpu_marten.h"
#include "cpu_marten/eh_layout.h"
#include "cpu_plover/verify.h"
#include "solvers/SolverMakers.h"
#include "tests/cpu_plover/plover_test_data.h"

namespace {

// The fake core: records its inputs and leaves `fake_count` solutions whose
// bytes name their number.
std::vector<unsigned char> prepared_input;
uint32_t solver_word = 0;
int32_t fake_count = 0;

void fake_prepare(void*, const void* input) {
    const auto* p = static_cast<const unsigned char*>(input);
    prepared_input.assign(p, p + 140);
}
int32_t fake_solver(void* work, uint32_t word) {
    solver_word = word;
    for (int32_t k = 0; k < fake_count; ++k)
        std::memset(static_cast<unsigned char*>(work) + eh::kSolutionBytes * k, 'a' + k,
                    eh::kSolutionBytes);
    return fake_count;
}
const marten_core kFake = {fake_prepare, fake_solver};

struct Trace {
    std::string events;              // 's' solution, 'c' cancel poll, 'h' hash_done
    std::vector<ptrdiff_t> offsets;  // of each solution in the work area
    bool pointer_form = true;
};

Trace run(cpu_marten& ctx, int32_t count, int cancel_at_poll) {
    fake_count = count;
    Trace t;
    std::string input(140, '\0');
    for (int k = 0; k < 140; ++k) input[k] = static_cast<char>(k + 1);
    int polls = 0;
    marten_solve_with(
        kFake, input.data(), input.data() + 108,
        [&] {
            t.events += 'c';
            return ++polls == cancel_at_poll;
        },
        [&](const std::vector<uint32_t>& indices, size_t size, const unsigned char* bytes) {
            t.events += 's';
            t.offsets.push_back(bytes - ctx.work);
            t.pointer_form = t.pointer_form && indices.empty() && size == 1344 &&
                             bytes[0] == 'a' + int(t.offsets.size() - 1) && bytes[1343] == bytes[0];
        },
        [&] { t.events += 'h'; }, ctx);
    return t;
}

TEST(Backend, CallbackSequencesThroughAFakeCore) {
    struct Case {
        const char* name;
        int32_t count;
        int cancel_at_poll;  // 0: never
        const char* events;
    };
    const Case cases[] = {
        {"no solution: hash_done only, no poll", 0, 0, "h"},
        {"a negative count is no solution", -3, 0, "h"},
        {"three solutions", 3, 0, "scscsch"},
        {"cancel after the first", 3, 1, "sc"},
        {"cancel after the last", 3, 3, "scscsc"},
        {"64 solutions", 64, 0, nullptr},
    };
    cpu_marten ctx;
    cpu_marten::start(ctx);
    for (const Case& c : cases) {
        const Trace t = run(ctx, c.count, c.cancel_at_poll);
        if (c.events) {
            EXPECT_EQ(t.events, c.events) << c.name;
        }
        EXPECT_TRUE(t.pointer_form) << c.name;
        for (size_t k = 0; k < t.offsets.size(); ++k)
            EXPECT_EQ(t.offsets[k], ptrdiff_t(1344 * k)) << c.name;
        if (c.count == 64) {
            EXPECT_EQ(t.events.size(), 2u * 64 + 1);
        }
    }
    cpu_marten::stop(ctx);
}

TEST(Backend, Reads108And32BytesAndPassesTheLastNonceWord) {
    cpu_marten ctx;
    cpu_marten::start(ctx);
    std::string header(108, 'H'), nonce(32, 'N');
    nonce[28] = 0x01, nonce[29] = 0x02, nonce[30] = 0x03, nonce[31] = 0x04;
    fake_count = 0;
    prepared_input.clear();
    marten_solve_with(
        kFake, header.data(), nonce.data(), [] { return false; },
        [](const std::vector<uint32_t>&, size_t, const unsigned char*) {}, [] {}, ctx);
    ASSERT_EQ(prepared_input.size(), 140u);
    EXPECT_EQ(std::string(prepared_input.begin(), prepared_input.begin() + 108), header);
    EXPECT_EQ(std::string(prepared_input.begin() + 108, prepared_input.end()), nonce);
    EXPECT_EQ(solver_word, 0x04030201u);
    cpu_marten::stop(ctx);
}

TEST(Backend, EmptyCallbacksAndThrowingReceivers) {
    cpu_marten ctx;
    cpu_marten::start(ctx);
    std::string in(140, '\0');
    fake_count = 2;
    EXPECT_THROW(marten_solve_with(
                     kFake, in.data(), in.data() + 108, [] { return false; }, nullptr, [] {}, ctx),
                 std::bad_function_call);
    int hashes = 0;
    EXPECT_THROW(marten_solve_with(
                     kFake, in.data(), in.data() + 108, [] { return false; },
                     [](const std::vector<uint32_t>&, size_t, const unsigned char*) {
                         throw std::runtime_error("receiver failed");
                     },
                     [&] { ++hashes; }, ctx),
                 std::runtime_error);
    EXPECT_EQ(hashes, 0);
    fake_count = 0;
    EXPECT_THROW(
        marten_solve_with(kFake, in.data(), in.data() + 108, nullptr, nullptr, nullptr, ctx),
        std::bad_function_call);
    cpu_marten::stop(ctx);
}

// Whether the page holding p is mapped into this process.
bool mapped(const void* p) {
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    unsigned char resident;
    return mincore(reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(p) & ~(page - 1)), 1,
                   &resident) == 0;
}

TEST(Backend, WorkAreaLifecycle) {
    cpu_marten ctx;
    EXPECT_EQ(ctx.raw, nullptr);
    cpu_marten::stop(ctx);  // nothing held: nothing released
    std::string in(140, '\0');
    auto none = [](const std::vector<uint32_t>&, size_t, const unsigned char*) {};
    EXPECT_THROW(cpu_marten::solve(
                     in.data(), 108, in.data() + 108, 32, [] { return false; }, none, [] {}, ctx),
                 std::runtime_error);
    cpu_marten::start(ctx);
    ASSERT_NE(ctx.work, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ctx.work) % 4096, 0u);
    void* first = ctx.raw;
    cpu_marten::start(ctx);  // a second start keeps the area it holds
    EXPECT_EQ(ctx.raw, first);
    cpu_marten::stop(ctx);
    EXPECT_EQ(ctx.raw, nullptr);
    EXPECT_EQ(ctx.work, nullptr);
    EXPECT_THROW(cpu_marten::solve(
                     in.data(), 108, in.data() + 108, 32, [] { return false; }, none, [] {}, ctx),
                 std::runtime_error);
    // A solver released while still holding its area frees it in the destructor:
    // afterwards neither end of the area is mapped.
    std::unique_ptr<ISolver> solver(NewCPUSolverMarten(1));
    solver->start();
    auto* marten = dynamic_cast<CPUSolverMarten*>(solver.get());
    ASSERT_NE(marten, nullptr);
    const unsigned char* const area = marten->backend().work;
    const unsigned char* const last = area + eh::kWorkAreaBytes - 1;
    ASSERT_TRUE(mapped(area) && mapped(last));
    solver.reset();
    const bool first_after = mapped(area), last_after = mapped(last);  // before anything maps
    EXPECT_FALSE(first_after);
    EXPECT_FALSE(last_after);
}

// The length arguments are not consulted: 108 and 32 bytes are always read.
std::vector<std::string> solve_with_lengths(ISolver& solver, const std::string& input,
                                            unsigned header_len, unsigned nonce_len) {
    std::vector<std::string> found;
    solver.solve(
        input.data(), header_len, input.data() + 108, nonce_len, [] { return false; },
        [&](const std::vector<uint32_t>&, size_t, const unsigned char* bytes) {
            found.emplace_back(reinterpret_cast<const char*>(bytes), 1344);
        },
        [] {});
    return found;
}

TEST(Backend, RealSolveThroughTheSolverInterface) {
    for (int avx2 : {0, 1}) {
        std::unique_ptr<ISolver> solver(NewCPUSolverMarten(avx2));
        EXPECT_EQ(solver->getname(), avx2 ? "CPU-MARTEN-AVX2" : "CPU-MARTEN-AVX");
        EXPECT_EQ(solver->getdevinfo(), "");
        EXPECT_EQ(solver->GetType(), SolverKind::CPU);
        std::string input(140, '\0');
        input[0] = 4;
        input[139] = 1;  // the benchmark's first nonce
        solver->start();
        std::vector<std::string> found;
        int hashes = 0, polls = 0;
        solver->solve(
            input.data(), 108, input.data() + 108, 32, [&] { return ++polls, false; },
            [&](const std::vector<uint32_t>& indices, size_t size, const unsigned char* bytes) {
                EXPECT_TRUE(indices.empty());
                EXPECT_EQ(size, 1344u);
                found.emplace_back(reinterpret_cast<const char*>(bytes), 1344);
            },
            [&] { ++hashes; });
        if (avx2) {
            EXPECT_EQ(solve_with_lengths(*solver, input, 0, 7), found);
        }
        solver->stop();
        EXPECT_EQ(hashes, 1);
        EXPECT_EQ(polls, int(found.size()));
        ASSERT_FALSE(found.empty());
        for (const std::string& s : found) {
            const std::vector<uint32_t> idx = IndicesFromMinimal(s);
            EXPECT_EQ(plover::verify(idx.data(), input.data(), 108, input.data() + 108, 32), 0);
        }
    }
}

}  // namespace

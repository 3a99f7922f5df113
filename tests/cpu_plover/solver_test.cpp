// The back-end on real inputs: callback sequence, cancellation, failure paths
// and the published mainnet solutions.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cpu_plover/cpu_plover.h"
#include "cpu_plover/verify.h"
#include "plover_test_data.h"
#include "solvers/SolverMakers.h"

namespace {

using Proof = std::vector<uint32_t>;

// Everything one solve reported, in order: 'c' cancel poll, 's' solution, 'h' hash_done.
struct Trace {
    std::string events;
    std::vector<Proof> proofs;
    bool bad_form = false;
};

// cancel_after: the poll number (from 1) that first answers true; 0 never.
Trace run(cpu_plover& backend, const std::string& input, int cancel_after = 0,
          int throw_at_solution = 0) {
    Trace t;
    int polls = 0;
    cpu_plover::solve(
        input.data(), 108, input.data() + 108, static_cast<unsigned>(input.size() - 108),
        [&] {
            t.events += 'c';
            return cancel_after != 0 && ++polls >= cancel_after;
        },
        [&](const std::vector<uint32_t>& indices, size_t size, const unsigned char* compressed) {
            t.events += 's';
            t.proofs.push_back(indices);
            if (indices.size() != plover::PROOFSIZE || size != 20 || compressed != nullptr)
                t.bad_form = true;
            if (throw_at_solution != 0 && int(t.proofs.size()) == throw_at_solution)
                throw std::runtime_error("receiver failed");
        },
        [&] { t.events += 'h'; }, backend);
    return t;
}

std::string nonce_input(uint32_t n) {
    std::string input(140, '\0');
    input[0] = 4;  // the benchmark header: version 4, all else zero
    for (int b = 0; b < 4; b++) input[108 + b] = static_cast<char>(n >> (8 * b));
    return input;
}

// gtest_discover_tests runs every test in its own process, so each solve is
// made only by the tests that need it.
class PloverSolve : public ::testing::Test {
  protected:
    void SetUp() override {
        cpu_plover::start(backend_);
        blocks_ = mainnet_blocks();
    }
    const Trace& trace(size_t block) {
        while (traces_.size() <= block)
            traces_.push_back(run(backend_, blocks_[traces_.size()].input));
        return traces_[block];
    }
    cpu_plover backend_;
    std::vector<MainnetBlock> blocks_;
    std::vector<Trace> traces_;
};

TEST_F(PloverSolve, FindsThePublishedSolutionsAndOnlyValidOnes) {
    for (size_t i = 0; i < blocks_.size(); i++) {
        const Trace& t = trace(i);
        const MainnetBlock& b = blocks_[i];
        EXPECT_FALSE(t.bad_form);
        EXPECT_NE(std::find(t.proofs.begin(), t.proofs.end(), b.indices), t.proofs.end())
            << "block " << i;
        for (const Proof& p : t.proofs) {
            EXPECT_EQ(plover::verify(p.data(), b.header(), 108, b.nonce(), 32), 0) << "block " << i;
        }
        // 8 round polls, the final-round poll, then each solution followed by a poll.
        std::string expected(9, 'c');
        for (size_t s = 0; s < t.proofs.size(); s++) expected += "sc";
        EXPECT_EQ(t.events, expected + "h") << "block " << i;
    }
}

TEST_F(PloverSolve, CancelEndsTheSolveWithoutHashDone) {
    const std::string& input = blocks_[0].input;
    EXPECT_EQ(run(backend_, input, 1).events, "c") << "cancel at the first poll: round 0 only";
    EXPECT_EQ(run(backend_, input, 10).events, std::string(9, 'c') + "sc")
        << "cancel after the first solution";
}

TEST_F(PloverSolve, NonceWithoutSolutionPollsNineTimes) {
    // Nonce 0 of the benchmark header has no solution (see golden_proofs.txt).
    EXPECT_EQ(run(backend_, nonce_input(0)).events, std::string(9, 'c') + "h");
}

TEST_F(PloverSolve, ThrowingCallbackPassesOnAndTheNextSolveIsClean) {
    const MainnetBlock& b = blocks_[0];
    EXPECT_THROW(run(backend_, b.input, 0, 1), std::runtime_error);
    // The state left behind by the aborted solve must not leak into the next one.
    const Trace again = run(backend_, b.input);
    EXPECT_EQ(again.proofs, trace(0).proofs);
    EXPECT_EQ(again.events, trace(0).events);
}

TEST(PloverBackend, StartAndStopInAnyOrder) {
    cpu_plover backend;
    cpu_plover::stop(backend);
    cpu_plover::start(backend);
    cpu_plover::start(backend);
    cpu_plover::stop(backend);
    cpu_plover::stop(backend);
    EXPECT_FALSE(backend.eq);
    // A solve after stop obtains its state again.
    EXPECT_EQ(run(backend, nonce_input(3), 1).events, "c");
    EXPECT_TRUE(backend.eq);
}

TEST(PloverBackend, SolverClassThroughTheFactorySeam) {
    std::unique_ptr<ISolver> solver(NewCPUSolverPlover(1));
    EXPECT_EQ(solver->getname(), "CPU-PLOVER-SSE2");
    EXPECT_EQ(solver->getdevinfo(), "");
    EXPECT_EQ(solver->GetType(), SolverKind::CPU);
    auto* plover_solver = dynamic_cast<CPUSolverPlover*>(solver.get());
    ASSERT_NE(plover_solver, nullptr);
    EXPECT_EQ(plover_solver->backend().use_opt, 1);
}

}  // namespace

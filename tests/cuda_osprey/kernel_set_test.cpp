// The whole kernel set, run on the CPU execution layer: its proofs must pass
// the portable verifier and the independent Python checker, arrive in
// canonical order, and agree with the portable solver's as sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/utilstrencodings.h"
#include "cpu_plover/cpu_plover.h"
#include "cpu_plover/verify.h"
#include "cuda_osprey/cpu_layer/cpu_device.h"
#include "cuda_osprey/cuda_osprey.h"
#include "cuda_osprey/eq_cuda_context.h"
#include "osprey_test_util.h"
#include "solvers/SolverMakers.h"

namespace {

using Proof = std::vector<uint32_t>;
using Nonce = std::array<char, 32>;

// The benchmark's block header prefix: nVersion 4, all else zero.
std::string benchmark_header() {
    std::string header(108, '\0');
    header[0] = 4;
    return header;
}

Nonce nonce_from(uint32_t seed, bool zero_tail) {
    Nonce nonce{};
    if (seed == 0) {
        nonce[31] = 1;  // the benchmark's first nonce
        return nonce;
    }
    uint32_t x = seed;
    for (int i = 0; i < (zero_tail ? 20 : 32); ++i) {
        x = x * 1103515245u + 12345u;
        nonce[i] = char(x >> 16);
    }
    return nonce;
}

std::set<Proof> proof_set(const SolveOutcome& outcome) {
    return std::set<Proof>(outcome.proofs.begin(), outcome.proofs.end());
}

// Lines for tests/tools/equihash.py: input hex, then 512 indices of 8 hex digits.
std::string checker_line(const std::string& header, const Nonce& nonce, const Proof& proof) {
    std::string line = HexStr(header) + HexStr(nonce) + " ";
    char buf[9];
    for (uint32_t i : proof) {
        std::snprintf(buf, sizeof buf, "%08x", i);
        line += buf;
    }
    return line;
}

struct Case {
    const char* name;
    uint32_t seed;
    bool zero_tail;
};

class KernelSetOnCpu : public ::testing::Test {
  protected:
    osprey::cpu_layer_device device;
    DeviceApiScope scope{device};
};

TEST_F(KernelSetOnCpu, ProofsVerifyAreCanonicalAndMatchThePortableSolver) {
    const Case cases[] = {
        {"benchmark nonce (byte 31 = 1)", 0, false},
        {"mining nonce, tail zero", 7, true},
        {"random nonce, tail set", 11, false},
    };
    const std::string header = benchmark_header();
    std::unique_ptr<ISolver> gpu(NewCUDASolverOsprey(0, 0, 0, 0));
    ASSERT_EQ(gpu->getdevinfo(), "CPU execution layer (#0) M=1");
    CPUSolverPlover plover_solver(new cpu_plover, SolverKind::CPU);
    gpu->start();
    plover_solver.start();
    auto* area = static_cast<const osprey::equi<9, 1248>*>(device.last_allocation);

    // A solve cancelled after digit_3 leaves its rounds' data behind; the solves
    // below must not be disturbed by it.
    const Nonce first = nonce_from(5, true);
    EXPECT_EQ(solve_once(*gpu, header, first.data(), true).events, "c");

    std::ofstream lines(std::string(OSPREY_TEST_TMP) + "/kernel_set_proofs.txt");
    size_t found = 0, common = 0, portable = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Nonce nonce = nonce_from(c.seed, c.zero_tail);
        const SolveOutcome gpu_outcome = solve_once(*gpu, header, nonce.data());
        EXPECT_EQ(gpu_outcome.hash_done, 1);
        const std::set<Proof> ours = proof_set(gpu_outcome);
        const std::set<Proof> theirs = proof_set(solve_once(plover_solver, header, nonce.data()));
        for (const Proof& p : ours) {
            ASSERT_EQ(p.size(), 512u);
            EXPECT_EQ(plover::verify(p.data(), header.data(), 108, nonce.data(), 32), 0);
            lines << checker_line(header, nonce, p) << "\n";
        }
        size_t both = 0;
        for (const Proof& p : ours) both += theirs.count(p);
        std::printf(
            "[ %s ] kernel set %zu proofs, portable solver %zu, common %zu; dropped: %u full "
            "bucket, "
            "%u full list, %u full pair list; %u candidates, %u with a repeated leaf\n",
            c.name, ours.size(), theirs.size(), both, area->counters[osprey::dropped_full_bucket],
            area->counters[osprey::dropped_full_list], area->counters[osprey::dropped_full_pairs],
            area->counters[osprey::final_candidates], area->counters[osprey::duplicate_candidates]);
        found += ours.size();
        common += both;
        portable += theirs.size();
    }
    gpu->stop();
    plover_solver.stop();
    lines.close();

    // Both solvers drop a few entries when buckets fill, so the sets may differ
    // by a proof now and then, but not by much.
    EXPECT_GT(found, 0u);
    EXPECT_GE(common * 10, std::max(found, portable) * 8);
    RecordProperty("kernel_set_proofs", int(found));
    RecordProperty("portable_proofs", int(portable));
    RecordProperty("common_proofs", int(common));

    const std::string command = std::string(OSPREY_PYTHON) + " " + OSPREY_CHECKER + " " +
                                OSPREY_TEST_TMP + "/kernel_set_proofs.txt > /dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

// The second instance (compute capability 5.0 devices) on one nonce.
TEST_F(KernelSetOnCpu, SecondInstanceFindsTheSameProofs) {
    const std::string header = benchmark_header();
    const Nonce nonce = nonce_from(0, false);
    eq_cuda_context<8, 640, 12, 512, packer_default> context(0);
    const SolveOutcome outcome = solve_once(context, header, nonce.data());
    EXPECT_EQ(outcome.hash_done, 1);
    const std::set<Proof> ours = proof_set(outcome);
    CPUSolverPlover plover_solver(new cpu_plover, SolverKind::CPU);
    plover_solver.start();
    const std::set<Proof> theirs = proof_set(solve_once(plover_solver, header, nonce.data()));
    plover_solver.stop();
    size_t both = 0;
    for (const Proof& p : ours) {
        EXPECT_EQ(plover::verify(p.data(), header.data(), 108, nonce.data(), 32), 0);
        both += theirs.count(p);
    }
    std::printf("[ second instance ] kernel set %zu proofs, portable solver %zu, common %zu\n",
                ours.size(), theirs.size(), both);
    EXPECT_FALSE(theirs.empty())
        << "the nonce must have solutions for the comparison to mean anything";
    EXPECT_GE(both * 10, std::max(ours.size(), theirs.size()) * 8);
}

}  // namespace

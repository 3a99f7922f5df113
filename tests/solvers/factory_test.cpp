// Built twice: once with the back-ends of moraine (real CUDA, stub portable
// solver) and once with those of moraine-cpu (stub CUDA, real portable solver).
// The "real" back-ends are fakes behind the same maker seam.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "solvers/MinerFactory.h"
#include "tests/solvers/fake_backends.h"

namespace {

#if MORAINE_TEST_CUDA_BUILD
const std::map<std::string, std::string> kNames = {
    {"M1", "CPU-MARTEN-AVX:0"}, {"M2", "CPU-MARTEN-AVX2:0"},  {"P", "cpu_plover_STUB:0"},
    {"O", "CUDA-OSPREY:1"},     {"CP", "cuda_plover_STUB:1"}, {"T", "ocl_tamarack_STUB:2"},
    {"W", "ocl_wren_STUB:2"}};
#else
const std::map<std::string, std::string> kNames = {
    {"M1", "CPU-MARTEN-AVX:0"},  {"M2", "CPU-MARTEN-AVX2:0"},  {"P", "CPU-PLOVER-SSE2:0"},
    {"O", "cuda_osprey_STUB:1"}, {"CP", "cuda_plover_STUB:1"}, {"T", "ocl_tamarack_STUB:2"},
    {"W", "ocl_wren_STUB:2"}};
#endif

// "O M1 M1" -> the names and kinds each token stands for in this build.
std::vector<std::string> expand(const std::string& tokens) {
    std::vector<std::string> out;
    std::istringstream in(tokens);
    for (std::string t; in >> t;) out.push_back(kNames.at(t));
    return out;
}

std::vector<int> numbers(const std::string& text) {
    std::vector<int> out;
    std::istringstream in(text);
    for (int n; in >> n;) out.push_back(n);
    return out;
}

std::vector<std::string> describe(const std::vector<ISolver*>& solvers) {
    std::vector<std::string> out;
    for (ISolver* s : solvers)
        out.push_back(s->getname() + ":" + std::to_string(static_cast<int>(s->GetType())));
    return out;
}

struct Choice {
    int cpu_threads;
    unsigned int hardware_threads;
    const char* cuda_devices;  // ids of -cd
    int cv;                    // -cv
    int e;                     // -e: 0 portable, 1 AVX, 2 AVX2
};

// The factory as main makes it from the options.
MinerFactory make_factory(const Choice& c) {
    const int use_avx = c.e == 1 || c.e == 2;
    const int use_avx2 = c.e == 2;
    const unsigned int hw = c.hardware_threads;
    return MinerFactory(use_avx == 1, c.cv == 0, true, use_avx2, [hw] { return hw; });
}

std::vector<ISolver*> generate(MinerFactory& factory, const Choice& c) {
    int ids[16] = {}, blocks[16] = {}, tpb[16] = {}, ocl_ids[16] = {}, ocl_threads[16] = {};
    const std::vector<int> devices = numbers(c.cuda_devices);
    std::copy(devices.begin(), devices.end(), ids);
    return factory.GenerateSolvers(c.cpu_threads, static_cast<int>(devices.size()), ids, blocks,
                                   tpb, 0, 0, ocl_ids, ocl_threads);
}

TEST(MinerFactory, SolverListFollowsTheOptions) {
    struct Row {
        const char* what;
        Choice choice;
        const char* expected;
    };
    const Row rows[] = {
        {"nothing asked", {0, 8, "", 0, 2}, ""},
        {"-t -1, 8 threads, no GPU", {-1, 8, "", 0, 2}, "M2 M2 M2 M2 M2 M2 M2 M2"},
        {"-t -1, 8 threads, one GPU", {-1, 8, "0", 0, 1}, "O M1 M1 M1 M1 M1 M1 M1"},
        {"-t -1, platform cannot tell, GPUs", {-1, 0, "0 1", 0, 0}, "O O P"},
        {"-t -1, platform cannot tell, no GPU", {-1, 0, "", 0, 2}, "M2"},
        {"-t -1, 1 thread, one GPU", {-1, 1, "0", 0, 2}, "O"},
        {"same device twice", {0, 8, "0 0", 0, 2}, "O O"},
        {"-cv 1", {0, 8, "0", 1, 2}, "CP"},
        {"-t 2 -e 0", {2, 8, "", 0, 0}, "P P"},
        {"explicit -t ignores the GPU", {3, 8, "2", 0, 2}, "O M2 M2 M2"},
        {"-e 1", {1, 8, "", 0, 1}, "M1"},
    };
    for (const Row& row : rows) {
        MinerFactory factory = make_factory(row.choice);
        const auto made = generate(factory, row.choice);
        EXPECT_EQ(describe(made), expand(row.expected)) << row.what;
        EXPECT_EQ(made, factory.solvers()) << row.what;
    }
    EXPECT_EQ(fake_backends_alive, 0);
}

// What the memory check multiplies by: the work area of the CPU back-end the
// flag chooses, none for the portable solver's stub in moraine.
TEST(MinerFactory, CpuWorkAreaIsThatOfTheChosenBackEnd) {
    EXPECT_EQ(MinerFactory(true, true, true).CPUSolverWorkArea(), kFakeMartenWorkArea);
    EXPECT_EQ(MinerFactory(false, true, true).CPUSolverWorkArea(),
              MORAINE_TEST_CUDA_BUILD ? 0 : kFakePloverWorkArea);
}

TEST(MinerFactory, HandsLaunchSizesToTheCudaBackEnd) {
    MinerFactory factory(true, true, true);
    factory.GenCUDASolver(3, 12, 64);
    if (MORAINE_TEST_CUDA_BUILD) {
        EXPECT_EQ(last_osprey_call.platform_id, 0);
        EXPECT_EQ(last_osprey_call.device_id, 3);
        EXPECT_EQ(last_osprey_call.blocks, 12);
        EXPECT_EQ(last_osprey_call.threads_per_block, 64);
    }
    ASSERT_EQ(factory.solvers().size(), 1u);
}

TEST(MinerFactory, OpenClSolversComeBetweenCudaAndCpu) {
    MinerFactory factory(true, true, true, 1, [] { return 4u; });
    int ids[16] = {5}, zeros[16] = {}, ocl_ids[16] = {0, 1}, ocl_threads[16] = {0, 2};
    const auto made = factory.GenerateSolvers(1, 1, ids, zeros, zeros, 0, 2, ocl_ids, ocl_threads);
    EXPECT_EQ(describe(made), expand("O T T T M2"));
    EXPECT_EQ(ocl_threads[0], 1) << "an entry below 1 is raised in the caller's array";

    MinerFactory wren(true, true, false);
    EXPECT_EQ(wren.GenOPENCLSolver(0, 0)->getname(), "ocl_wren_STUB");
}

TEST(MinerFactory, EachCallReturnsOnlyWhatItMade) {
    MinerFactory factory(true, true, true, 0, [] { return 2u; });
    const auto first = generate(factory, {1, 2, "", 0, 1});
    const auto second = generate(factory, {-1, 2, "", 0, 1});
    EXPECT_EQ(first.size(), 1u);
    EXPECT_EQ(second.size(), 2u);
    EXPECT_EQ(factory.solvers().size(), 3u);
}

#if MORAINE_TEST_CUDA_BUILD
TEST(MinerFactory, RefusedDeviceKeepsEarlierSolversAndLeaksNothing) {
    for (int refused : {kRefusedDevice, kOutOfMemoryDevice}) {
        {
            MinerFactory factory(true, true, true, 0, [] { return 8u; });
            const std::string devices = "0 " + std::to_string(refused) + " 1";
            const Choice choice{2, 8, devices.c_str(), 0, 1};
            if (refused == kRefusedDevice)
                EXPECT_THROW(generate(factory, choice), std::runtime_error);
            else
                EXPECT_THROW(generate(factory, choice), std::bad_alloc);
            EXPECT_EQ(describe(factory.solvers()), expand("O"));
            EXPECT_EQ(fake_backends_alive, 1);
        }
        EXPECT_EQ(fake_backends_alive, 0);
    }
}
#endif

TEST(MinerFactory, ClearAllSolversReleasesEverything) {
    MinerFactory factory(true, true, true, 0, [] { return 3u; });
    factory.ClearAllSolvers();
    EXPECT_TRUE(factory.solvers().empty());

    generate(factory, {-1, 3, "", 0, 1});
    EXPECT_EQ(fake_backends_alive, 3);
    factory.ClearAllSolvers();
    EXPECT_TRUE(factory.solvers().empty());
    EXPECT_EQ(fake_backends_alive, 0);
}

}  // namespace

#include "driver/run_modes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/console_text.h"
#include "driver/cpu_features.h"
#include "driver/globals.h"
#include "solvers/MinerFactory.h"
#include "tests/solvers/fake_backends.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct Outcome {
    int status;
    std::string out;  // standard output
    std::string log;  // standard error
};

// Runs the program as a fresh process would: globals at zero, no factory yet.
Outcome run(std::vector<const char*> args) {
    use_avx = use_avx2 = use_old_cuda = 0;
    delete _MinerFactory;
    _MinerFactory = nullptr;
    args.insert(args.begin(), "moraine");
    std::ostringstream out, log;
    auto* old_out = std::cout.rdbuf(out.rdbuf());
    auto* old_log = std::clog.rdbuf(log.rdbuf());
    const int status = run_moraine(static_cast<int>(args.size()), args.data());
    std::cout.rdbuf(old_out);
    std::clog.rdbuf(old_log);
    return {status, out.str(), log.str()};
}

std::string banner() {
    std::ostringstream s;
    print_banner(s);
    return s.str();
}

std::string help() {
    std::ostringstream s;
    print_help(s);
    return s.str();
}

TEST(RunMoraine, HelpPrintsBannerAndHelpOnly) {
    for (auto args : {std::vector<const char*>{"-h"}, {"-t", "2", "-h", "-d", "0"}}) {
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, banner() + help());
        EXPECT_EQ(r.log, "");
    }
}

TEST(RunMoraine, CudaInfoPrintsTheListingAfterTheBanner) {
    const Outcome r = run({"-ci"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner() + kFakeCudaListing);
}

// Forced extensions are reported unchecked; a negative choice asks the processor.
TEST(RunMoraine, ExtensionChoiceIsReported) {
    struct Row {
        const char* e;
        const char* avx;
        const char* avx2;
    };
    const AvxSupport native = detect_avx_support(native_cpu_probe());
    const char* native_avx = native.avx ? "YES" : "NO";
    const char* native_avx2 = native.avx2 ? "YES" : "NO";
    for (const Row& row :
         {Row{"2", "YES", "YES"}, Row{"1", "YES", "NO"}, Row{"0", "NO", "NO"}, Row{"3", "NO", "NO"},
          Row{"-1", native_avx, native_avx2}, Row{"-7", native_avx, native_avx2}}) {
        const Outcome r = run({"-e", row.e, "-u", ""});
        EXPECT_EQ(r.out, banner() + "Setting log level to 2\n");
        EXPECT_THAT(r.log, HasSubstr("] Using SSE2: YES\n"));
        EXPECT_THAT(r.log, HasSubstr(std::string("] Using AVX: ") + row.avx + "\n")) << row.e;
        EXPECT_THAT(r.log, HasSubstr(std::string("] Using AVX2: ") + row.avx2 + "\n")) << row.e;
    }
}

TEST(RunMoraine, EmptyUserIsAnErrorAndMakesNoSolver) {
    const Outcome r = run({"-u", "", "-t", "2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.log, HasSubstr("] Invalid address. Use -u to specify your address.\n"));
    ASSERT_NE(_MinerFactory, nullptr);
    EXPECT_TRUE(_MinerFactory->solvers().empty());
}

TEST(RunMoraine, ErrorsWhileMakingSolversEndWithStatusOne) {
    struct Row {
        const char* device;
        std::string message;
    };
    for (const Row& row : {Row{"99", kRefusedDeviceMessage}, Row{"98", "std::bad_alloc"}}) {
        const Outcome r = run({"-b", "1", "-cd", "0", row.device});
        EXPECT_EQ(r.status, 1) << row.device;
        EXPECT_THAT(r.log, HasSubstr("] " + row.message + "\n"));
        EXPECT_THAT(r.log, Not(HasSubstr("Benchmark")));
        EXPECT_EQ(_MinerFactory->solvers().size(), 1u) << "the first device's solver stays";
    }
}

// A refused start logs one line and ends with status 1; the stub of -cv 1 is made
// by the factory but never started.
TEST(RunMoraine, RefusalsEndTheRunBeforeAnySolverRuns) {
    struct Row {
        std::vector<const char*> args;
        std::string message;
        size_t solvers_made;
    };
    const Row rows[] = {
        {{"-b", "1"}, "Nothing to mine with: give -t N (CPU threads) or -cd ID (CUDA devices).", 0},
        {{"-t", "1", "-l", "pool.example:0"},
         "Invalid pool port. Use -l host:port with a port from 1 to 65535.", 0},
        {{"-b", "1", "-cv", "1", "-cd", "0"},
         "The plover CUDA solver (-cv 1) is not part of this release: use -cv 0", 1},
    };
    for (const Row& row : rows) {
        const Outcome r = run(row.args);
        EXPECT_EQ(r.status, 1) << row.message;
        EXPECT_EQ(r.log.substr(r.log.rfind("] ") + 2), row.message + "\n");
        for (const char* started : {"Benchmarking", "stratum | ", "miner"})
            EXPECT_THAT(r.log, Not(HasSubstr(started))) << row.message;
        ASSERT_NE(_MinerFactory, nullptr);
        EXPECT_EQ(_MinerFactory->solvers().size(), row.solvers_made) << row.message;
    }
}

TEST(RunMoraine, LogLevelHidesLogLinesButNotStandardOutput) {
    const Outcome r = run({"-d", "9", "-u", ""});
    EXPECT_EQ(r.out, banner() + "Setting log level to 9\n");
    EXPECT_EQ(r.log, "");
    EXPECT_EQ(r.status, 1);
}

TEST(SplitLocation, FirstColonSplits) {
    struct Row {
        const char* location;
        const char* host;
        const char* port;
    };
    for (const Row& r : {Row{"pool.example:3333", "pool.example", "3333"},
                         Row{"pool.example", "pool.example", "2142"}, Row{"pool:", "pool", ""},
                         Row{"a:b:c", "a", "b:c"}, Row{"", "", "2142"}, Row{":1", "", "1"}}) {
        const PoolAddress got = split_location(r.location);
        EXPECT_EQ(got.host, r.host) << r.location;
        EXPECT_EQ(got.port, r.port) << r.location;
    }
}

}  // namespace

#include "driver/options.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/globals.h"
#include "driver/run_modes.h"
#include "solvers/MinerFactory.h"

namespace {

// The fields that differ from the defaults, in a fixed order.
std::string changes(const Settings& s) {
    const Settings d;
    std::ostringstream out;
    auto field = [&](const char* name, auto value, auto fallback) {
        if (value != fallback) out << name << "=" << value << " ";
    };
    auto list = [&](const char* name, const std::array<int, kMaxCudaDevices>& v, int count) {
        if (count == 0 && v == std::array<int, kMaxCudaDevices>{}) return;
        out << name << "=" << count << ":";
        for (int x : v) out << x << ",";
        out << " ";
    };
    if (s.action == Settings::Action::Help) out << "HELP ";
    if (s.action == Settings::Action::CudaInfo) out << "CUDAINFO ";
    field("l", s.location, d.location);
    field("u", s.user, d.user);
    field("p", s.password, d.password);
    field("a", s.api_port, d.api_port);
    field("d", s.log_level, d.log_level);
    field("b", s.benchmark, d.benchmark);
    field("n", s.iterations, d.iterations);
    field("t", s.cpu_threads, d.cpu_threads);
    field("e", s.cpu_ext, d.cpu_ext);
    field("cv", s.use_old_cuda, d.use_old_cuda);
    list("cd", s.cuda_enabled, s.cuda_count);
    list("cb", s.cuda_blocks, s.cuda_blocks_count);
    list("ct", s.cuda_tpb, s.cuda_tpb_count);
    std::string text = out.str();
    if (!text.empty()) text.pop_back();
    return text;
}

Settings parse(const std::vector<const char*>& args) {
    std::vector<const char*> argv = {"moraine"};
    argv.insert(argv.end(), args.begin(), args.end());
    return read_options(static_cast<int>(argv.size()), argv.data());
}

// The arguments as a failure message shows them.
std::string quoted(const std::vector<const char*>& args) {
    std::string text;
    for (const char* a : args) text += std::string("'") + a + "' ";
    return text;
}

// Arguments and what they should give.
struct Row {
    std::vector<const char*> args;
    std::string want;
};

const char* const k16 = "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,";

TEST(ReadOptions, Table) {
    const std::vector<Row> rows = {
        {{}, ""},
        {{"-l", "pool.example:3333", "-u", "t1abc", "-p", "secret"},
         "l=pool.example:3333 u=t1abc p=secret"},
        {{"-u", "-l"}, "u=-l"},  // a value is taken even when it begins with "-"
        {{"-u", ""}, "u="},
        {{"-l"}, ""},  // value option as last argument: ignored
        {{"-t"}, ""},
        {{"-threads", "4"}, "t=4"},       // only the selecting character counts
        {{"-x", "7", "-t", "2"}, "t=2"},  // unknown option skipped, stray number too
        {{"stray", "-t", "-1"}, "t=-1"},
        {{"-t", "  +12abc"}, "t=12"},             // atoi: blanks, sign, stops at non-digit
        {{"-t", "abc"}, ""},                      // no digits reads as 0
        {{"-t", "99999999999"}, "t=2147483647"},  // clamps instead of overflowing
        {{"-t", "-99999999999"}, "t=-2147483648"},
        {{"-t", "2", "-t", "3"}, "t=3"},  // later options override
        {{"-a", "4242", "-d", "0"}, "a=4242 d=0"},
        {{"-d", "9"}, "d=9"},
        {{"-b"}, "b=1"},
        {{"-b", "50"}, "b=1 n=50"},
        {{"-b", "-d", "1"}, "d=1 b=1"},
        {{"-bench", "0"}, "b=1 n=0"},
        {{"-e", "2"}, "e=2"},
        {{"-e", "3"}, "e=3"},
        {{"-cv", "1"}, "cv=1"},
        {{"-cd", "0", "1", "x", "-t", "4"}, "t=4 cd=2:0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,"},
        {{"-cd", "0", "1", "-t", "4"}, "t=4 cd=2:0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,"},
        {{"-cd", "0", "-t", "4", "-cd", "1"}, "t=4 cd=2:0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,"},
        {{"-cdx", "3"}, "cd=1:3,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,"},
        {{"-cd", "12abc", "-1", " 7"}, "cd=3:12,-1,7,0,0,0,0,0,0,0,0,0,0,0,0,0,"},
        {{"-cd", "99999999999999999999", "-t", "1"}, "t=1"},  // out of range of a long
        // Beyond the int range a list value clamps like a single value: 2^32
        // must not wrap to device 0.
        {{"-cd", "4294967296", "-4294967297"},
         "cd=2:2147483647,-2147483648,0,0,0,0,0,0,0,0,0,0,0,0,0,0,"},
        {{"-cb", "4294967308", "-ct", "-4294967232"},
         "cb=1:2147483647,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0, "
         "ct=1:-2147483648,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,"},
        {{"-cb", "12", "16", "-ct", "64", "128"},
         "cb=2:12,16,0,0,0,0,0,0,0,0,0,0,0,0,0,0, ct=2:64,128,0,0,0,0,0,0,0,0,0,0,0,0,0,0,"},
        {{"-cd", "0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",
          "9",   "10", "11", "12", "13", "14", "15", "16", "-t", "1"},
         std::string("t=1 cd=16:") + k16},  // 17th number is skipped as a stray argument
        {{"-cd", "0",  "1",  "2",  "3",  "4",  "5",   "6", "7",  "8", "9",
          "10",  "11", "12", "13", "14", "15", "-cd", "5", "-t", "1"},
         std::string("t=1 cd=16:") + k16},  // full list: the option does nothing
        {{"-c", "-cz", "1", "-"}, ""},
        {{"-t", "2", "-h", "-t", "3"}, "HELP t=2"},  // nothing after -h is read
        {{"-ci", "-t", "3"}, "CUDAINFO"},
    };
    for (const Row& row : rows) EXPECT_EQ(changes(parse(row.args)), row.want) << quoted(row.args);
}

const char* const kTooManyThreads =
    "Invalid number of CPU threads. Use -t with at most 4096 threads.";

TEST(RefusedOption, ThreadCountsBeyondAnyMachine) {
    const std::vector<Row> rows = {
        {{}, ""},
        {{"-t", "4096"}, ""},
        {{"-t", "-1"}, ""},  // one per hardware thread, whatever the machine has
        {{"-t", "-99999999999"}, ""},
        {{"-t", "4097"}, kTooManyThreads},
        {{"-t", "99999999999"}, kTooManyThreads},  // clamped to 2^31-1 first
        {{"-t", "99999999999", "-t", "2"}, ""},
        {{"-b", "99999999999"}, ""},  // nonces are made as taken: any count is honoured
    };
    for (const Row& row : rows)
        EXPECT_EQ(refused_option(parse(row.args)), row.want) << quoted(row.args);
}

// The refusal ends the run before any solver exists, with status 1.
TEST(RefusedOption, EndsTheRunWithStatusOne) {
    delete _MinerFactory;  // another test's run may have left one
    _MinerFactory = nullptr;
    std::ostringstream out, log;
    auto* old_out = std::cout.rdbuf(out.rdbuf());
    auto* old_log = std::clog.rdbuf(log.rdbuf());
    const char* const argv[] = {"moraine", "-b", "1", "-t", "4097", "-e", "0"};
    const int status = run_moraine(7, argv);
    std::cout.rdbuf(old_out);
    std::clog.rdbuf(old_log);
    EXPECT_EQ(status, 1);
    const std::string text = log.str();  // compared in parts: a failure must not print it all
    EXPECT_EQ(text.substr(text.rfind("] ") + 2), std::string(kTooManyThreads) + "\n");
    EXPECT_EQ(text.find("Benchmarking"), std::string::npos);
    EXPECT_EQ(_MinerFactory, nullptr);
}

}  // namespace

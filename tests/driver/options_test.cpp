#include "driver/options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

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

std::string read(const std::vector<const char*>& args) {
    std::vector<const char*> argv = {"moraine"};
    argv.insert(argv.end(), args.begin(), args.end());
    return changes(read_options(static_cast<int>(argv.size()), argv.data()));
}

const char* const k16 = "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,";

TEST(ReadOptions, Table) {
    struct Row {
        std::vector<const char*> args;
        std::string want;
    };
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
        {{"-t", "2", "-t", "3"}, "t=3"},          // later options override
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
    for (const Row& row : rows) {
        std::string args;
        for (const char* a : row.args) args += std::string("'") + a + "' ";
        EXPECT_EQ(read(row.args), row.want) << args;
    }
}

}  // namespace

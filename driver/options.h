#ifndef MORAINE_DRIVER_OPTIONS_H
#define MORAINE_DRIVER_OPTIONS_H

#include <array>
#include <string>

// The built-in pool and credentials used when the command line gives none.
extern const char* const kDefaultLocation;
extern const char* const kDefaultUser;
extern const char* const kDefaultPassword;

constexpr int kMaxCudaDevices = 16;
// More CPU solvers than any machine has hardware threads; each is an object
// and a thread, so a mistyped huge -t would otherwise exhaust memory.
constexpr int kMaxCpuThreads = 4096;

// Everything the command line chooses. Filled by read_options alone.
struct Settings {
    enum class Action { Run, Help, CudaInfo };
    Action action = Action::Run;

    std::string location = kDefaultLocation;
    std::string user = kDefaultUser;
    std::string password = kDefaultPassword;
    int api_port = 0;
    int log_level = 2;
    bool benchmark = false;
    int iterations = 200;
    int cpu_threads = 0;
    int cpu_ext = -1;  // negative: detect; 1: AVX; 2: AVX and AVX2; else none
    int use_old_cuda = 0;

    int cuda_count = 0;
    int cuda_blocks_count = 0;
    int cuda_tpb_count = 0;
    std::array<int, kMaxCudaDevices> cuda_enabled{};
    std::array<int, kMaxCudaDevices> cuda_blocks{};
    std::array<int, kMaxCudaDevices> cuda_tpb{};
};

// Reads argv[1..argc-1]. Unknown options and stray arguments are skipped
// silently; a value option with no argument after it is ignored. Stops at -h
// and -ci, whose Action is then set.
Settings read_options(int argc, const char* const* argv);

// The message refusing a value that cannot be honoured, or "" when there is
// none. Checked before any solver is made.
std::string refused_option(const Settings& s);

#endif

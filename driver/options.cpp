#include "driver/options.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/utilstrencodings.h"

const char* const kDefaultLocation = "127.0.0.1:2142";
const char* const kDefaultUser = "t1PLACEHOLDERxSETxYOURxADDRESSxWITHxU";
const char* const kDefaultPassword = "x";

namespace {

// Out-of-range values clamp rather than wrap, so a huge device id stays
// huge (and is refused) instead of becoming a small valid one.
int clamp_to_int(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

// Read as atoi reads (blanks, a sign, digits to the first other character), but a
// value out of range clamps to the int range instead of being undefined.
int read_int(const std::string& text) {
    return clamp_to_int(atoi64(text));
}

// Reads numbers after a list option into `values` while they convert;
// returns the index of the last argument taken.
int read_list(int argc, const char* const* argv, int i, std::array<int, kMaxCudaDevices>& values,
              int& count) {
    while (i + 1 < argc && count < kMaxCudaDevices) {
        long value;
        try {
            value = std::stol(argv[i + 1]);
        } catch (const std::logic_error&) {  // no digits, or out of range of a long
            break;
        }
        values[count++] = clamp_to_int(value);
        ++i;
    }
    return i;
}

}  // namespace

Settings read_options(int argc, const char* const* argv) {
    Settings s;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.size() < 2 || arg[0] != '-') continue;
        const bool has_value = i + 1 < argc;
        switch (arg[1]) {
            case 'h':
                s.action = Settings::Action::Help;
                return s;
            case 'l':
                if (has_value) s.location = argv[++i];
                break;
            case 'u':
                if (has_value) s.user = argv[++i];
                break;
            case 'p':
                if (has_value) s.password = argv[++i];
                break;
            case 'a':
                if (has_value) s.api_port = read_int(argv[++i]);
                break;
            case 'd':
                if (has_value) s.log_level = read_int(argv[++i]);
                break;
            case 'b':
                s.benchmark = true;
                if (has_value && argv[i + 1][0] != '-') s.iterations = read_int(argv[++i]);
                break;
            case 't':
                if (has_value) s.cpu_threads = read_int(argv[++i]);
                break;
            case 'e':
                if (has_value) s.cpu_ext = read_int(argv[++i]);
                break;
            case 'c':
                switch (arg.size() > 2 ? arg[2] : '\0') {
                    case 'i':
                        s.action = Settings::Action::CudaInfo;
                        return s;
                    case 'v':
                        if (has_value) s.use_old_cuda = read_int(argv[++i]);
                        break;
                    case 'd':
                        i = read_list(argc, argv, i, s.cuda_enabled, s.cuda_count);
                        break;
                    case 'b':
                        i = read_list(argc, argv, i, s.cuda_blocks, s.cuda_blocks_count);
                        break;
                    case 't':
                        i = read_list(argc, argv, i, s.cuda_tpb, s.cuda_tpb_count);
                        break;
                    default:
                        break;
                }
                break;
            default:
                break;
        }
    }
    return s;
}

std::string refused_option(const Settings& s) {
    if (s.cpu_threads > kMaxCpuThreads)
        return "Invalid number of CPU threads. Use -t with at most " +
               std::to_string(kMaxCpuThreads) + " threads.";
    return "";
}

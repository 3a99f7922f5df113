#include "driver/console_text.h"

namespace {
const char* const kRule = "\t==================== www.moraine.example ====================";

void lines(std::ostream& out, std::initializer_list<const char*> text) {
    for (const char* line : text) out << line << std::endl;
}
}  // namespace

void print_banner(std::ostream& out) {
    lines(out, {"", kRule, "\t\tEquihash CPU&GPU Miner for Cobaltex v0.5c",
                "\tMoraine, a Stratum miner for Equihash(200,9).",
                "\tWith thanks to everyone who published fast and",
                "\t      optimized CPU and CUDA equihash solvers.", kRule, ""});
}

void print_help(std::ostream& out) {
    lines(out, {"Parameters: ",
                "\t-h\t\tPrint this help and quit",
                "\t-l [location]\tStratum server:port",
                "\t-u [username]\tUsername (bitcoinaddress)",
                "\t-a [port]\tLocal API port (default: 0 = do not bind)",
                "\t-d [level]\tDebug print level (0 = print all, 5 = fatal only, default: 2)",
                "\t-b [hashes]\tRun in benchmark mode (default: 200 iterations)",
                "",
                "CPU settings",
                "\t-t [num_thrds]\tNumber of CPU threads",
                "\t-e [ext]\tForce CPU ext (0 = SSE2, 1 = AVX, 2 = AVX2)",
                "",
                "NVIDIA CUDA settings",
                "\t-ci\t\tCUDA info",
                "\t-cv [ver]\tSet CUDA solver (0 = osprey, 1 = plover)",
                "\t-cd [devices]\tEnable CUDA mining on spec. devices",
                "\t-cb [blocks]\tNumber of blocks",
                "\t-ct [tpb]\tNumber of threads per block",
                "Example: -cd 0 2 -cb 12 16 -ct 64 128",
                "",
                ""});
}

void print_opencl_info() {}

#include "driver/console_text.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

const char* const kBanner =
    "\n"
    "\t==================== www.moraine.example ====================\n"
    "\t\tEquihash CPU&GPU Miner for Cobaltex v0.5c\n"
    "\tMoraine, a Stratum miner for Equihash(200,9).\n"
    "\tWith thanks to everyone who published fast and\n"
    "\t      optimized CPU and CUDA equihash solvers.\n"
    "\t==================== www.moraine.example ====================\n"
    "\n";

const char* const kHelp =
    "Parameters: \n"
    "\t-h\t\tPrint this help and quit\n"
    "\t-l [location]\tStratum server:port\n"
    "\t-u [username]\tUsername (bitcoinaddress)\n"
    "\t-a [port]\tLocal API port (default: 0 = do not bind)\n"
    "\t-d [level]\tDebug print level (0 = print all, 5 = fatal only, default: 2)\n"
    "\t-b [hashes]\tRun in benchmark mode (default: 200 iterations)\n"
    "\n"
    "CPU settings\n"
    "\t-t [num_thrds]\tNumber of CPU threads\n"
    "\t-e [ext]\tForce CPU ext (0 = SSE2, 1 = AVX, 2 = AVX2)\n"
    "\n"
    "NVIDIA CUDA settings\n"
    "\t-ci\t\tCUDA info\n"
    "\t-cv [ver]\tSet CUDA solver (0 = osprey, 1 = plover)\n"
    "\t-cd [devices]\tEnable CUDA mining on spec. devices\n"
    "\t-cb [blocks]\tNumber of blocks\n"
    "\t-ct [tpb]\tNumber of threads per block\n"
    "Example: -cd 0 2 -cb 12 16 -ct 64 128\n"
    "\n"
    "\n";

TEST(ConsoleText, BannerAndHelpByteForByte) {
    std::ostringstream banner, help;
    print_banner(banner);
    print_help(help);
    EXPECT_EQ(banner.str(), kBanner);
    EXPECT_EQ(help.str(), kHelp);
}

}  // namespace

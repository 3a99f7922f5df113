#include "driver/console_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// The expected bytes live in data/, shared with the check of the built executables.
std::string expected(const char* name) {
    std::ifstream in(std::string(MORAINE_DRIVER_TEST_DATA) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ConsoleText, BannerAndHelpByteForByte) {
    std::ostringstream banner, help;
    print_banner(banner);
    print_help(help);
    EXPECT_EQ(banner.str(), expected("banner.txt"));
    EXPECT_EQ(help.str(), expected("help.txt"));
}

}  // namespace

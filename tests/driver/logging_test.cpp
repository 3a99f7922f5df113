#include "driver/logging.h"

#include <gtest/gtest.h>

#include <boost/log/trivial.hpp>
#include <boost/make_shared.hpp>
#include <ctime>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::string log_at(int level, void (*emit)()) {
    auto out = boost::make_shared<std::ostringstream>();
    init_stream_log(out, level);
    emit();
    remove_log_sinks();
    return out->str();
}

void every_severity() {
    BOOST_LOG_TRIVIAL(trace) << "0";
    BOOST_LOG_TRIVIAL(debug) << "1";
    BOOST_LOG_TRIVIAL(info) << "2";
    BOOST_LOG_TRIVIAL(warning) << "3";
    BOOST_LOG_TRIVIAL(error) << "4";
    BOOST_LOG_TRIVIAL(fatal) << "5";
}

// The messages of the lines, concatenated.
std::string messages(const std::string& log) {
    std::string out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) out += line.substr(line.find("] ") + 2);
    return out;
}

TEST(ConsoleLog, SeverityFilterIsNumeric) {
    struct Row {
        int level;
        const char* shown;
    };
    for (const Row& r : {Row{-3, "012345"}, Row{0, "012345"}, Row{2, "2345"}, Row{5, "5"},
                         Row{6, ""}, Row{9, ""}}) {
        EXPECT_EQ(messages(log_at(r.level, every_severity)), r.shown) << r.level;
    }
}

TEST(ConsoleLog, LineFormatIsTimeThreadMessage) {
    const std::time_t before = std::time(nullptr);
    const std::string log = log_at(2, [] {
        BOOST_LOG_TRIVIAL(info) << "Using SSE2: YES";
        std::thread([] { BOOST_LOG_TRIVIAL(warning) << "stratum | from a thread"; }).join();
    });
    const std::time_t after = std::time(nullptr);

    const std::regex line(R"(\[(\d\d):(\d\d):(\d\d)\]\[(0x[0-9a-f]+)\] ([^\n]*)\n)");
    std::smatch m;
    std::string rest = log;
    std::vector<std::string> ids, texts;
    while (std::regex_search(rest, m, line, std::regex_constants::match_continuous)) {
        const int seconds = std::stoi(m[1]) * 3600 + std::stoi(m[2]) * 60 + std::stoi(m[3]);
        bool in_window = false;
        for (std::time_t t = before; t <= after; ++t) {
            std::tm local;
            localtime_r(&t, &local);
            in_window |= seconds == local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
        }
        EXPECT_TRUE(in_window) << m[0];
        ids.push_back(m[4]);
        texts.push_back(m[5]);
        rest = m.suffix();
    }
    EXPECT_EQ(rest, "") << "every byte belongs to a well-formed line";
    ASSERT_EQ(texts, (std::vector<std::string>{"Using SSE2: YES", "stratum | from a thread"}));
    EXPECT_NE(ids[0], ids[1]) << "each thread shows its own id";
}

}  // namespace

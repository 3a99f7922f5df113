#include "driver/benchmark.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/uint256.h"
#include "driver/logging.h"
#include "tests/stratum/log_capture.h"

namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string kFixedNonce = "01" + std::string(62, '0');

// Packs 21-bit indices most significant bit first, written here independently
// of the core's encoder.
std::vector<unsigned char> pack21(const std::vector<uint32_t>& indices) {
    std::vector<unsigned char> out(indices.size() * 21 / 8, 0);
    size_t bit = 0;
    for (uint32_t index : indices)
        for (int b = 20; b >= 0; --b, ++bit)
            if ((index >> b) & 1) out[bit / 8] |= static_cast<unsigned char>(0x80 >> (bit % 8));
    return out;
}

std::vector<uint32_t> sample_indices() {
    std::vector<uint32_t> v;
    for (uint32_t i = 0; i < 512; ++i) v.push_back((i * 2654435761u) & 0x1fffff);
    return v;
}

enum class Form { None, Indices, Compressed };

// A solver that records every nonce it was given and reports `per_solve`
// solutions in the chosen hand-over form.
class FakeSolver : public ISolver {
  public:
    FakeSolver(std::string name, SolverKind kind, Form form = Form::None, int per_solve = 0,
               bool throw_on_start = false)
        : name_(std::move(name)),
          kind_(kind),
          form_(form),
          per_solve_(per_solve),
          throw_on_start_(throw_on_start) {}

    void start() override {
        if (throw_on_start_) throw std::runtime_error("no device for " + name_);
        ++starts;
    }
    void stop() override { ++stops; }
    void solve(const char* header, unsigned int header_len, const char* nonce,
               unsigned int nonce_len, CancelRequested cancel, SolutionFound found,
               HashDone done) override {
        const std::string expected_prefix = std::string("\x04\0\0\0", 4) + std::string(104, '\0');
        if (header_len != 108 || std::string(header, header_len) != expected_prefix) ++bad_inputs;
        if (nonce_len != 32 || cancel()) ++bad_inputs;
        uint256 n;
        std::copy(nonce, nonce + 32, n.begin());
        nonces.push_back(n.ToString());
        const auto indices = sample_indices();
        const auto packed = pack21(indices);
        for (int i = 0; i < per_solve_; ++i) {
            if (form_ == Form::Indices) found(indices, 20, nullptr);
            if (form_ == Form::Compressed) found({}, packed.size(), packed.data());
        }
        done();
        std::this_thread::yield();  // let the other threads take their share
    }
    std::string getdevinfo() override { return kind_ == SolverKind::CUDA ? "GPU_ID( fake )" : ""; }
    std::string getname() override { return name_; }
    SolverKind GetType() const override { return kind_; }

    std::vector<std::string> nonces;  // only this solver's thread writes it
    int starts = 0, stops = 0, bad_inputs = 0;

  private:
    std::string name_;
    SolverKind kind_;
    Form form_;
    int per_solve_;
    bool throw_on_start_;
};

// Runs the benchmark with no pause; returns every log message, in order.
std::vector<std::string> run_benchmark(int iterations, const std::vector<ISolver*>& solvers) {
    const LogCapture log;
    Solvers_doBenchmark(iterations, solvers, [] {});
    return log.messages();
}

std::string value_after(const std::vector<std::string>& lines, const std::string& prefix,
                        const std::string& suffix) {
    std::string found = "<missing>";
    for (const auto& l : lines)
        if (l.rfind(prefix, 0) == 0 && l.size() >= prefix.size() + suffix.size() &&
            l.compare(l.size() - suffix.size(), suffix.size(), suffix) == 0)
            found = l.substr(prefix.size(), l.size() - prefix.size() - suffix.size());
    return found;
}

TEST(Benchmark, TwoSolversShareEveryNonceExactlyOnce) {
    FakeSolver a("fake-a", SolverKind::CPU, Form::Indices, 1);
    FakeSolver b("fake-b", SolverKind::CUDA, Form::Compressed, 2);
    const auto lines = run_benchmark(200, {&a, &b});

    std::map<std::string, int> seen;
    for (const auto* s : {&a, &b})
        for (const auto& n : s->nonces) ++seen[n];
    const size_t total = a.nonces.size() + b.nonces.size();
    EXPECT_EQ(total, 200u);
    EXPECT_EQ(seen[kFixedNonce], 1);
    // rand() nonces could repeat only with odds of about 2^-240.
    EXPECT_EQ(seen.size(), 200u);
    EXPECT_EQ(a.starts + b.starts, 2);
    EXPECT_EQ(a.stops + b.stops, 2);
    EXPECT_EQ(a.bad_inputs + b.bad_inputs, 0);

    EXPECT_THAT(lines, ::testing::Contains("Benchmarking CPU worker (fake-a) "));
    EXPECT_THAT(lines, ::testing::Contains("Benchmarking CUDA worker (fake-b) GPU_ID( fake )"));
    EXPECT_THAT(lines, ::testing::Contains("Testing, nonce = " + kFixedNonce));
    EXPECT_THAT(lines, ::testing::Contains("Thread #1 started (fake-b)"));
    EXPECT_THAT(lines, ::testing::Contains("Thread #0 ended (fake-a)"));
    EXPECT_EQ(value_after(lines, "Total iterations: ", ""), "200");
    const int solutions = static_cast<int>(a.nonces.size() + 2 * b.nonces.size());
    EXPECT_EQ(value_after(lines, "Total solutions found: ", ""), std::to_string(solutions));

    const double ms = std::stod(value_after(lines, "Total time : ", " ms"));
    std::ostringstream rates;
    rates << (ms == 0 ? 0.0 : 200 * 1000.0 / ms) << " "
          << (ms == 0 ? 0.0 : solutions * 1000.0 / ms);
    EXPECT_EQ(
        value_after(lines, "Speed: ", " I/s") + " " + value_after(lines, "Speed: ", " Sols/s"),
        rates.str());

    // The summary comes last, in this order.
    ASSERT_GE(lines.size(), 6u);
    const std::vector<std::string> tail(lines.end() - 6, lines.end());
    const std::regex summary[] = {
        std::regex("Benchmark done!"),       std::regex("Total time : \\d+ ms"),
        std::regex("Total iterations: 200"), std::regex("Total solutions found: \\d+"),
        std::regex("Speed: [0-9.e+]+ I/s"),  std::regex("Speed: [0-9.e+]+ Sols/s")};
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(std::regex_match(tail[i], summary[i])) << tail[i];
}

TEST(Benchmark, FirstNonceIsTheFixedOne) {
    FakeSolver only("fake", SolverKind::CPU);
    run_benchmark(3, {&only});
    ASSERT_EQ(only.nonces.size(), 3u);
    EXPECT_EQ(only.nonces[0], kFixedNonce);
}

TEST(Benchmark, BothHandOverFormsGiveTheSameHeader) {
    FakeSolver indices("idx", SolverKind::CPU, Form::Indices, 1);
    FakeSolver compressed("cmp", SolverKind::CPU, Form::Compressed, 1);
    std::vector<std::string> hashes;
    for (FakeSolver* s : {&indices, &compressed})
        for (const auto& l : run_benchmark(1, {s}))
            if (l.rfind("Solution found, header = ", 0) == 0) hashes.push_back(l);
    ASSERT_EQ(hashes.size(), 2u);
    EXPECT_EQ(hashes[0], hashes[1]);
}

TEST(Benchmark, SmallCountsQueueTheFixedNonceOnly) {
    for (int iterations : {1, 0, -7}) {
        FakeSolver s("fake", SolverKind::CPU);
        const auto lines = run_benchmark(iterations, {&s});
        EXPECT_EQ(s.nonces, std::vector<std::string>{kFixedNonce}) << iterations;
        EXPECT_EQ(value_after(lines, "Total iterations: ", ""), "1") << iterations;
    }
}

TEST(Benchmark, WithoutSolversRatesAreZero) {
    const auto lines = run_benchmark(5, {});
    EXPECT_EQ(value_after(lines, "Total iterations: ", ""), "0");
    EXPECT_EQ(value_after(lines, "Total solutions found: ", ""), "0");
    const std::string ms = value_after(lines, "Total time : ", " ms");
    if (ms == "0") {
        EXPECT_EQ(value_after(lines, "Speed: ", " I/s"), "0");
        EXPECT_EQ(value_after(lines, "Speed: ", " Sols/s"), "0");
    }
}

// A count far beyond what could be queued in memory: nonces are made only as
// they are taken.
TEST(Benchmark, HugeCountIsNotQueuedUpFront) {
    const auto lines = run_benchmark(INT_MAX, {});
    EXPECT_EQ(value_after(lines, "Total iterations: ", ""), "0");
}

// When a thread cannot be started, the threads already running must stop
// without working through the queue, and the error leaves the benchmark.
TEST(Benchmark, ThreadStartFailureStopsTheOthersBeforeAnySolve) {
    FakeSolver a("a", SolverKind::CPU), b("b", SolverKind::CPU), c("c", SolverKind::CPU);
    const BenchmarkThreadStart fail_third = [](int index, ISolver* solver) {
        if (index == 2)
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(benchmark_thread, index, solver);
    };
    const LogCapture log;
    const auto no_pause = [] {};
    EXPECT_THROW(Solvers_doBenchmark(200, {&a, &b, &c}, no_pause, fail_third), std::system_error);
    EXPECT_EQ(a.nonces.size() + b.nonces.size(), 0u);
    EXPECT_EQ(a.starts + a.stops + b.starts + b.stops, 4);  // joined after a normal end
    EXPECT_EQ(c.starts, 0);
    EXPECT_EQ(log.count_containing("Benchmark starting"), 0);
    EXPECT_EQ(log.count_containing("Benchmark done!"), 0);

    // The next run starts from a full queue again.
    EXPECT_EQ(value_after(run_benchmark(3, {&a}), "Total iterations: ", ""), "3");
}

TEST(BenchmarkDeathTest, FailingStartEndsWithStatusOneAndNoSummary) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    FakeSolver good("good", SolverKind::CPU);
    FakeSolver bad("bad", SolverKind::CUDA, Form::None, 0, true);
    EXPECT_EXIT(
        {
            init_console_log(2);
            Solvers_doBenchmark(50, {&good, &bad}, [] {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            });
        },
        ::testing::ExitedWithCode(1),
        AllOf(HasSubstr("] no device for bad\n"), Not(HasSubstr("Benchmark done!"))));
}

}  // namespace

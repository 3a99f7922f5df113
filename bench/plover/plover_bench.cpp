// Throughput of the portable solver on its own, on the benchmark header
// (version 4, all else zero) with nonces 1, 2, 3, ...
//
//   plover_bench [solves per thread] [threads] [--rounds]
//
// Each thread drives its own solver object, as moraine-cpu does with -t. With
// --rounds it also reports the time of each round (one thread).
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "cpu_plover/cpu_plover.h"
#include "cpu_plover/equi_miner.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::vector<char> nonce_for(unsigned n) {
    std::vector<char> nonce(32, 0);
    for (int b = 0; b < 4; b++) nonce[b] = static_cast<char>(n >> (8 * b));
    return nonce;
}

void round_profile(const char* header, unsigned solves) {
    plover::equi eq(1);
    double t[11] = {};
    for (unsigned i = 0; i < solves; i++) {
        const auto nonce = nonce_for(i + 1);
        auto mark = Clock::now();
        eq.setstate(header, 108, nonce.data(), 32);
        t[0] += seconds_since(mark);
        mark = Clock::now();
        eq.digit0(0);
        t[1] += seconds_since(mark);
        for (uint32_t r = 1; r < plover::WK; r++) {
            mark = Clock::now();
            if (r % 2)
                eq.digitodd(r, 0);
            else
                eq.digiteven(r, 0);
            t[r + 1] += seconds_since(mark);
        }
        mark = Clock::now();
        eq.digitK(0);
        t[10] += seconds_since(mark);
    }
    std::printf("per solve, ms: setup %.2f, round 0 %.1f", 1e3 * t[0] / solves,
                1e3 * t[1] / solves);
    for (int r = 1; r < 9; r++) std::printf(", %d: %.1f", r, 1e3 * t[r + 1] / solves);
    std::printf(", final %.1f\n", 1e3 * t[10] / solves);
}

}  // namespace

int main(int argc, char** argv) {
    const unsigned solves = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20;
    const unsigned threads = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1;
    const bool rounds = argc > 3 && std::strcmp(argv[3], "--rounds") == 0;
    if (solves == 0 || threads == 0) {
        std::fprintf(stderr, "usage: plover_bench [solves per thread] [threads] [--rounds]\n");
        return 2;
    }
    char header[108] = {4};

    std::vector<unsigned> found(threads, 0);
    const auto start = Clock::now();
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; t++) {
        pool.emplace_back([&, t] {
            cpu_plover backend;
            cpu_plover::start(backend);
            for (unsigned i = 0; i < solves; i++) {
                const auto nonce = nonce_for(1 + t * solves + i);
                cpu_plover::solve(
                    header, sizeof header, nonce.data(), 32, [] { return false; },
                    [&](const std::vector<uint32_t>&, size_t, const unsigned char*) { found[t]++; },
                    [] {}, backend);
            }
            cpu_plover::stop(backend);
        });
    }
    for (auto& th : pool) th.join();
    const double elapsed = seconds_since(start);
    unsigned total = 0;
    for (unsigned f : found) total += f;

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double total_solves = double(solves) * threads;
    std::printf("threads %u, solves %.0f, solutions %u (%.3f per solve), %.2f s\n", threads,
                total_solves, total, total / total_solves, elapsed);
    std::printf("solves/s %.3f (%.3f per thread), solutions/s %.3f (%.3f per thread)\n",
                total_solves / elapsed, total_solves / elapsed / threads, total / elapsed,
                total / elapsed / threads);
    std::printf("peak RSS %.1f MiB (%.1f MiB per solver)\n", usage.ru_maxrss / 1024.0,
                usage.ru_maxrss / 1024.0 / threads);
    if (rounds) round_profile(header, solves);
    return 0;
}

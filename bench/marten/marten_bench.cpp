// Time of each step of the AVX core on the benchmark header (version 4, all
// else zero) with nonces 0, 1, 2, ...:
//
//   marten_bench [avx1|avx2] [solves]
//
// Prints the mean milliseconds of hashing with round 0, of each collision
// round and of the final round with the output, and the solutions per solve.
// The work area comes from the back-end itself (aligned, huge-page hint).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cpu_marten/cpu_marten.h"
#include "cpu_marten/eh_core.h"

int main(int argc, char** argv) {
    const bool avx2 = argc < 2 || std::string(argv[1]) != "avx1";
    const int solves = argc > 2 ? std::atoi(argv[2]) : 10;
    cpu_marten ctx;
    cpu_marten::start(ctx);
    using Clock = std::chrono::steady_clock;
    double ms[10] = {};
    long solutions = 0;
    for (int k = 0; k < solves; ++k) {
        unsigned char input[140] = {4};
        std::memcpy(input + 108, &k, sizeof k);
        uint32_t word;
        std::memcpy(&word, input + 136, 4);
        auto t = Clock::now();
        auto lap = [&](int step) {
            const auto now = Clock::now();
            ms[step] += std::chrono::duration<double, std::milli>(now - t).count();
            t = now;
        };
        if (avx2) {
            EhPrepareAVX2(ctx.work, input);
            EhHashAVX2(ctx.work, word);
        } else {
            EhPrepareAVX1(ctx.work, input);
            EhHashAVX1(ctx.work, word);
        }
        lap(0);
        for (uint32_t r = 1; r <= 8; ++r) {
            avx2 ? EhRoundAVX2(ctx.work, r) : EhRoundAVX1(ctx.work, r);
            lap(static_cast<int>(r));
        }
        solutions += avx2 ? EhFinalAVX2(ctx.work) : EhFinalAVX1(ctx.work);
        lap(9);
    }
    double total = 0;
    for (int s = 0; s < 10; ++s) {
        std::printf("%-8s %8.2f ms\n",
                    s == 0   ? "hash+r0"
                    : s == 9 ? "final"
                             : ("round " + std::to_string(s)).c_str(),
                    ms[s] / solves);
        total += ms[s] / solves;
    }
    std::printf("total    %8.2f ms per solve, %.3f solutions per solve (%s, %d solves)\n", total,
                double(solutions) / solves, avx2 ? "AVX2" : "AVX", solves);
    cpu_marten::stop(ctx);
    return 0;
}

// Speed of the two BLAKE2b compressions and of the Equihash leaf hash that the
// portable solver runs 2^20 times per solve.
//
//   blake2b_bench [millions of compressions]
//
// Shows the chained (latency) and the independent (throughput) cost of one
// compression for each implementation; the best of seven runs counts.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/blake2b.h"
#include "core/blake2b_compress.h"
#include "solvers/equihash_input.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 7;

// One run: nanoseconds per compression over n calls. Chained, each call takes
// the chaining words of the one before (latency, as in one hash); otherwise
// eight independent states take turns (throughput, as in many leaf hashes).
double run_compress(blake2b_compress_fn f, unsigned long n, bool chained) {
    uint8_t block[128];
    for (int i = 0; i < 128; i++) block[i] = static_cast<uint8_t>(i * 7 + 3);
    uint64_t h[8][8];
    for (auto& s : h) std::memcpy(s, blake2b_IV, sizeof s);
    auto start = Clock::now();
    if (chained) {
        for (unsigned long i = 0; i < n; i++) f(h[0], block, 128 * (i + 1), 0, 0);
    } else {
        for (unsigned long i = 0; i < n; i++) f(h[i & 7], block, 128 * (i + 1), 0, 0);
    }
    double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / n;
    volatile uint64_t sink = h[0][0] ^ h[7][0];  // keep the work alive
    (void)sink;
    return ns;
}

// Nanoseconds per leaf hash: copy the state after the 140-byte Equihash input,
// absorb a 4-byte index, finish a 50-byte digest (one compression).
double time_leaf(unsigned long n) {
    const char input[140] = {4};
    blake2b_state base;
    equihash_input_state(&base, input, 108, input + 108, 32);
    uint8_t out[50] = {};
    double best = 1e30;
    for (int run = 0; run < kRuns; run++) {
        auto start = Clock::now();
        for (unsigned long i = 0; i < n; i++) {
            blake2b_state s = base;
            uint32_t idx = static_cast<uint32_t>(i);
            blake2b_update(&s, reinterpret_cast<const uint8_t*>(&idx), 4);
            blake2b_final(&s, out, 50);
        }
        double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / n;
        if (ns < best) best = ns;
    }
    volatile uint8_t sink = out[0];
    (void)sink;
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    double millions = argc > 1 ? std::atof(argv[1]) : 1.0;
    if (!(millions > 0)) {
        std::fprintf(stderr, "usage: blake2b_bench [millions of compressions > 0]\n");
        return 2;
    }
    const unsigned long n = static_cast<unsigned long>(millions * 1e6);
    const bool vec = blake2b_have_sse41();

    // The two compressions run in turns so that both see the same machine load;
    // the best run of each counts.
    for (bool chained : {true, false}) {
        double ref = 1e30, sse = 1e30;
        for (int run = 0; run < kRuns; run++) {
            ref = std::min(ref, run_compress(blake2b_compress_ref, n, chained));
            if (vec) sse = std::min(sse, run_compress(blake2b_compress_sse41, n, chained));
        }
        const char* mode = chained ? "chained    " : "independent";
        std::printf("%s scalar %6.1f ns/block  %5.2f ns/byte\n", mode, ref, ref / 128);
        if (vec)
            std::printf("%s sse4.1 %6.1f ns/block  %5.2f ns/byte  scalar/sse4.1 %.2f\n", mode, sse,
                        sse / 128, ref / sse);
    }
    if (!vec) std::printf("sse4.1: not supported by this processor\n");
    std::printf("leaf hash (dispatched) %6.1f ns\n", time_leaf(n));
    return 0;
}

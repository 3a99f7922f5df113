// Prints the solutions of the AVX core (or of its plain model) for the
// benchmark header, one "<input hex> <solution hex>" line each, for the
// independent Python checker. Usage: marten_solve avx1|avx2|model2|model4 FIRST COUNT
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "core/utilstrencodings.h"
#include "tests/cpu_marten/eh_model.h"
#include "tests/cpu_marten/marten_test_util.h"

using namespace marten_test;

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: marten_solve avx1|avx2|model2|model4 FIRST COUNT\n");
        return 2;
    }
    const std::string kind = argv[1];
    const unsigned long first = std::strtoul(argv[2], nullptr, 10);
    const unsigned long count = std::strtoul(argv[3], nullptr, 10);
    const Variant* variant = kind == "avx1" ? &kAVX1 : kind == "avx2" ? &kAVX2 : nullptr;
    std::unique_ptr<uint8_t, FreeDeleter> area;
    try {
        area = work_area();
    } catch (const std::exception&) {
        return 1;
    }
    uint8_t* work = area.get();
    for (unsigned long k = first; k < first + count; ++k) {
        uint8_t input[140] = {4};  // the benchmark header: version 4, all else zero
        for (int b = 0; b < 4; ++b) input[108 + b] = static_cast<uint8_t>(k >> (8 * b));
        input[139] = static_cast<uint8_t>(k >> 24) ^ 1;
        uint32_t word;
        std::memcpy(&word, input + 136, 4);
        int n;
        if (variant) {
            variant->prepare(work, input);
            n = variant->solver(work, word);
        } else {
            const int lanes = kind == "model2" ? 2 : 4;
            eh_model::prepare(work, input, lanes);
            n = eh_model::solve(work, word, lanes);
        }
        const std::string input_hex = HexStr(input, input + sizeof input);
        for (int s = 0; s < n; ++s) {
            const uint8_t* solution = work + eh::kSolutionBytes * s;
            std::printf("%s %s\n", input_hex.c_str(),
                        HexStr(solution, solution + eh::kSolutionBytes).c_str());
        }
        std::fprintf(stderr, "nonce %lu: %d solutions\n", k, n);
    }
    return 0;
}

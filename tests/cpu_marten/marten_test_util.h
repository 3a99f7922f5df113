// Shared helpers of the AVX solver tests: work areas, inputs and the layout
// addressing written out from the layout tables.
#ifndef MORAINE_TESTS_CPU_MARTEN_MARTEN_TEST_UTIL_H
#define MORAINE_TESTS_CPU_MARTEN_MARTEN_TEST_UTIL_H

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cpu_marten/eh_core.h"
#include "cpu_marten/eh_layout.h"

namespace marten_test {

struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
};

// aligned_alloc wants a size that is a multiple of the alignment.
constexpr size_t work_area_alloc_bytes() {
    return (eh::kWorkAreaBytes + 4095) / 4096 * 4096;
}

// A work area of the core's size and alignment, filled with one byte so that
// stale contents cannot pass for results.
inline std::unique_ptr<uint8_t, FreeDeleter> work_area(uint8_t fill = 0xA5) {
    auto* p = static_cast<uint8_t*>(std::aligned_alloc(4096, work_area_alloc_bytes()));
    if (!p) throw std::runtime_error("no memory for a work area");
    std::memset(p, fill, eh::kWorkAreaBytes);
    return std::unique_ptr<uint8_t, FreeDeleter>(p);
}

// The benchmark header (version 4, all else zero) with nonce bytes 0..3 = n
// and nonce byte 31 = 1, as the benchmark's first nonce.
inline std::vector<uint8_t> bench_input(uint32_t n) {
    std::vector<uint8_t> input(140, 0);
    input[0] = 4;
    std::memcpy(input.data() + 108, &n, 4);
    input[139] = 1;
    return input;
}

inline uint32_t nonce_word(const std::vector<uint8_t>& input) {
    return uint32_t(input[136]) | uint32_t(input[137]) << 8 | uint32_t(input[138]) << 16 |
           uint32_t(input[139]) << 24;
}

// One variant of the core, so tests can run both through one table.
struct Variant {
    const char* name;
    int lanes;
    void (*prepare)(void*, const void*);
    int32_t (*solver)(void*, uint32_t);
    void (*hash)(void*, uint32_t);
    void (*round)(void*, uint32_t);
    uint32_t (*pair)(void*, uint32_t, uint32_t);
    int32_t (*final_round)(void*);
};
inline const Variant kAVX1 = {"AVX",      2,           EhPrepareAVX1, EhSolverAVX1,
                              EhHashAVX1, EhRoundAVX1, EhPairAVX1,    EhFinalAVX1};
inline const Variant kAVX2 = {"AVX2",     4,           EhPrepareAVX2, EhSolverAVX2,
                              EhHashAVX2, EhRoundAVX2, EhPairAVX2,    EhFinalAVX2};

inline uint16_t& counter(uint8_t* work, size_t base, uint32_t s, uint32_t b) {
    return *reinterpret_cast<uint16_t*>(work + base + 2 * (256 * s + b));
}
// Round r reads the counters that round r - 1 wrote.
inline size_t input_counters(uint32_t r) {
    return (r & 1) ? eh::kCountersB : eh::kCountersA;
}
inline size_t output_counters(uint32_t r) {
    return (r & 1) ? eh::kCountersA : eh::kCountersB;
}
inline uint8_t* entry(uint8_t* work, uint32_t r, uint32_t bucket, uint32_t slot) {
    const uint32_t E = eh::kEntryBytes[r];
    return work + eh::kEntryBase[r] + size_t(bucket) * eh::kSlots * E + size_t(slot) * E;
}
inline uint32_t& cell(uint8_t* work, uint32_t r, uint32_t s, uint32_t n, uint32_t c) {
    return *reinterpret_cast<uint32_t*>(work + eh::kIndexArrays + r * eh::kIndexArrayBytes +
                                        size_t(s) * 0x2D4000 + n * 1024 + c * 4);
}

// The live output of round r: per slice its count, then its entries and cells
// in row order. Equal strings mean equal results, byte for byte.
inline std::string round_output(uint8_t* work, uint32_t r) {
    std::string out;
    const uint32_t E = eh::kEntryBytes[r];
    for (uint32_t s = 0; s < 4; ++s)
        for (uint32_t c = 0; c < 256; ++c) {
            const uint16_t n = counter(work, output_counters(r), s, c);
            out.append(reinterpret_cast<const char*>(&n), 2);
            for (uint32_t row = 0; row < n; ++row) {
                out.append(reinterpret_cast<const char*>(entry(work, r, c, eh::kRows * s + row)),
                           E);
                out.append(reinterpret_cast<const char*>(&cell(work, r, s, row, c)), 4);
            }
        }
    return out;
}

// Solutions of one solve as 1344-byte strings, in output order.
inline std::vector<std::string> solutions(const uint8_t* work, int count) {
    std::vector<std::string> out;
    for (int k = 0; k < count; ++k)
        out.emplace_back(reinterpret_cast<const char*>(work) + eh::kSolutionBytes * k,
                         eh::kSolutionBytes);
    return out;
}

}  // namespace marten_test

#endif

// The three real mainnet headers of tests/data as Equihash inputs and solutions.
#ifndef MORAINE_TESTS_CPU_PLOVER_TEST_DATA_H
#define MORAINE_TESTS_CPU_PLOVER_TEST_DATA_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/core/test_util.h"

struct MainnetBlock {
    std::string input;              // 108-byte prefix + 32-byte nonce
    std::vector<uint32_t> indices;  // the published solution, decoded
    const char* header() const { return input.data(); }
    const char* nonce() const { return input.data() + 108; }
};

// 21-bit big-endian fields, straight from the definition of the minimal form.
inline std::vector<uint32_t> indices_from_minimal(const std::string& sol) {
    std::vector<uint32_t> out;
    uint64_t acc = 0;
    int bits = 0;
    for (unsigned char c : sol) {
        acc = acc << 8 | c;
        bits += 8;
        if (bits >= 21) {
            bits -= 21;
            out.push_back(static_cast<uint32_t>(acc >> bits) & 0x1fffff);
        }
    }
    return out;
}

inline std::vector<MainnetBlock> mainnet_blocks() {
    const std::vector<MainnetHeader> headers = LoadMainnetHeaders();
    if (headers.empty()) throw std::runtime_error("cannot open the mainnet headers");
    std::vector<MainnetBlock> blocks;
    for (const MainnetHeader& h : headers) {
        const std::string raw(h.bytes.begin(), h.bytes.end());
        if (raw.size() < 143 + 1344) throw std::runtime_error("short mainnet header line");
        blocks.push_back({raw.substr(0, 140), indices_from_minimal(raw.substr(143, 1344))});
    }
    return blocks;
}

#endif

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

inline std::vector<MainnetBlock> mainnet_blocks() {
    const std::vector<MainnetHeader> headers = LoadMainnetHeaders();
    if (headers.empty()) throw std::runtime_error("cannot open the mainnet headers");
    std::vector<MainnetBlock> blocks;
    for (const MainnetHeader& h : headers) {
        const std::string raw(h.bytes.begin(), h.bytes.end());
        if (raw.size() < 143 + 1344) throw std::runtime_error("short mainnet header line");
        blocks.push_back({raw.substr(0, 140), IndicesFromMinimal(raw.substr(143, 1344))});
    }
    return blocks;
}

#endif

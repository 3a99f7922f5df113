#ifndef MORAINE_TESTS_CORE_TEST_UTIL_H
#define MORAINE_TESTS_CORE_TEST_UTIL_H

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/utilstrencodings.h"

// The deterministic message the expected digests were computed over with
// Python's hashlib: byte i is (7 i + 3) mod 256.
inline std::vector<unsigned char> Pattern(size_t n) {
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; i++) v[i] = static_cast<unsigned char>(i * 7 + 3);
    return v;
}

inline std::string Hex(const unsigned char* p, size_t n) {
    return HexStr(p, p + n);
}

struct MainnetHeader {
    std::vector<unsigned char> bytes;  // serialized header with solution
    std::string hash;                  // as block explorers show it
};

// tests/data/zcash-mainnet-headers.txt: "<header hex> <block hash>" per line.
inline std::vector<MainnetHeader> LoadMainnetHeaders() {
    std::vector<MainnetHeader> out;
    std::ifstream in(std::string(MORAINE_TEST_DATA) + "/zcash-mainnet-headers.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ls(line);
        std::string hex, hash;
        ls >> hex >> hash;
        out.push_back({ParseHex(hex), hash});
    }
    return out;
}

// The 21-bit big-endian indices of a minimal Equihash(200,9) solution, read
// straight from the definition of the form, so that tests check the project's
// own packing and unpacking against something independent.
template <typename Bytes>
std::vector<uint32_t> IndicesFromMinimal(const Bytes& minimal) {
    std::vector<uint32_t> out;
    uint64_t acc = 0;
    int bits = 0;
    for (unsigned char b : minimal) {
        acc = (acc << 8) | b;
        bits += 8;
        if (bits >= 21) {
            bits -= 21;
            out.push_back(static_cast<uint32_t>(acc >> bits) & 0x1fffff);
        }
    }
    return out;
}

#endif

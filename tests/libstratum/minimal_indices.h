#ifndef MORAINE_TESTS_LIBSTRATUM_MINIMAL_INDICES_H
#define MORAINE_TESTS_LIBSTRATUM_MINIMAL_INDICES_H

#include <cstdint>
#include <vector>

// The 21-bit big-endian indices packed in a minimal Equihash(200,9) solution.
inline std::vector<uint32_t> indices_of(const std::vector<unsigned char>& minimal) {
    std::vector<uint32_t> out;
    uint64_t acc = 0;
    int bits = 0;
    for (unsigned char b : minimal) {
        acc = (acc << 8) | b;
        bits += 8;
        if (bits >= 21) {
            out.push_back(static_cast<uint32_t>((acc >> (bits - 21)) & 0x1fffff));
            bits -= 21;
        }
    }
    return out;
}

#endif

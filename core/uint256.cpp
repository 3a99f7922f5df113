/*
 * Converts fixed-width byte strings to and from hex text and computes a salted 64-bit hash of
 * 256-bit ones. The text runs from the last byte to the first, so GetHex walks the array backwards
 * and SetHex starts at the end of the digits. Neither GetHex nor GetHash changes the value.
 */
#include "core/uint256.h"

#include <iterator>
#include <stdexcept>

#include "core/utilstrencodings.h"

template <unsigned int BITS>
base_blob<BITS>::base_blob(const std::vector<unsigned char>& vch) {
    if (vch.size() != sizeof(data)) throw std::invalid_argument("vch.size() == sizeof(data)");
    std::memcpy(data, vch.data(), sizeof(data));
}

template <unsigned int BITS>
std::string base_blob<BITS>::GetHex() const {
    // Byte WIDTH-1 first, so the text reads as the little-endian number.
    using rev = std::reverse_iterator<const uint8_t*>;
    return HexStr(rev(data + WIDTH), rev(data));
}

template <unsigned int BITS>
void base_blob<BITS>::SetHex(const char* psz) {
    // Clearing first leaves the high bytes zero when the text is short or has no digits.
    std::memset(data, 0, sizeof(data));

    while (IsSpace(*psz)) psz++;
    if (psz[0] == '0' && (psz[1] == 'x' || psz[1] == 'X')) psz += 2;

    // Walk the digit run from its end, filling byte 0 upwards (indices, so
    // that nothing points before the start of the text).
    size_t digits = 0;
    while (HexDigit(psz[digits]) != -1) digits++;
    size_t filled = 0;
    // An odd count leaves the top digit alone in its byte: "abc" gives bc, then 0a. Digits beyond
    // WIDTH bytes are dropped from the front of the run.
    while (digits > 0 && filled < WIDTH) {
        unsigned char b = static_cast<unsigned char>(HexDigit(psz[--digits]));
        if (digits > 0) b |= static_cast<unsigned char>(HexDigit(psz[--digits]) << 4);
        data[filled++] = b;
    }
}

template <unsigned int BITS>
void base_blob<BITS>::SetHex(const std::string& str) {
    SetHex(str.c_str());
}

template <unsigned int BITS>
std::string base_blob<BITS>::ToString() const {
    return GetHex();
}

// The member templates above are defined in a source file, so a width needs an instantiation here
// before other files can link against them.
template class base_blob<160>;
template class base_blob<256>;

namespace {

inline uint32_t rotl32(uint32_t x, int k) {
    return (x << k) | (x >> (32 - k));
}

// Bob Jenkins' lookup3 mixing steps.
inline void hash_mix(uint32_t& a, uint32_t& b, uint32_t& c) {
    a -= c;
    a ^= rotl32(c, 4);
    c += b;
    b -= a;
    b ^= rotl32(a, 6);
    a += c;
    c -= b;
    c ^= rotl32(b, 8);
    b += a;
    a -= c;
    a ^= rotl32(c, 16);
    c += b;
    b -= a;
    b ^= rotl32(a, 19);
    a += c;
    c -= b;
    c ^= rotl32(b, 4);
    b += a;
}

inline void hash_final(uint32_t& a, uint32_t& b, uint32_t& c) {
    c ^= b;
    c -= rotl32(b, 14);
    a ^= c;
    a -= rotl32(c, 11);
    b ^= a;
    b -= rotl32(a, 25);
    c ^= b;
    c -= rotl32(b, 16);
    a ^= c;
    a -= rotl32(c, 4);
    b ^= a;
    b -= rotl32(a, 14);
    c ^= b;
    c -= rotl32(b, 24);
}

inline uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

uint64_t uint256::GetHash(const uint256& salt) const {
    uint32_t w[8];
    // Assembling the words in a fixed byte order gives the same hash on every host.
    for (int i = 0; i < 8; i++) w[i] = le32(data + 4 * i) ^ le32(salt.data + 4 * i);

    uint32_t a, b, c;
    a = b = c = 0xdeadbeef + WIDTH;

    a += w[0];
    b += w[1];
    c += w[2];
    hash_mix(a, b, c);
    a += w[3];
    b += w[4];
    c += w[5];
    hash_mix(a, b, c);
    // Eight words make two groups of three and one of two, so c gets no input in the last step.
    a += w[6];
    b += w[7];
    hash_final(a, b, c);

    return (static_cast<uint64_t>(b) << 32) | c;
}

#include "core/utilstrencodings.h"

#include <fmt/printf.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numeric>

namespace {

struct HexTable {
    signed char v[256];
    constexpr HexTable() : v() {
        for (int i = 0; i < 256; i++) v[i] = -1;
        for (int i = 0; i < 10; i++) v['0' + i] = static_cast<signed char>(i);
        for (int i = 0; i < 6; i++) {
            v['a' + i] = static_cast<signed char>(10 + i);
            v['A' + i] = static_cast<signed char>(10 + i);
        }
    }
};
constexpr HexTable p_util_hexdigit;

// Base64 and base32 are the same scheme with 6 or 5 bits per character: the
// bytes as one bit string, most significant bit first, cut into characters;
// the last character is filled with zero bits and the text padded with "=" to
// whole groups (4 characters for 3 bytes, 8 for 5).
struct BaseCodec {
    const char* alphabet;  // 2^bits characters
    int bits;              // per character
    size_t group_chars;
    size_t group_bytes;
    // "=" that must follow n characters, by n modulo group_chars; -1: n is
    // never a valid count.
    int padding[8];
    signed char decode[256];  // character -> value, -1 outside the alphabet
};

constexpr BaseCodec MakeCodec(const char* alphabet, int bits, const int (&padding)[8],
                              bool any_case) {
    BaseCodec c{alphabet,
                bits,
                static_cast<size_t>(8 / std::gcd(8, bits)),
                static_cast<size_t>(bits / std::gcd(8, bits)),
                {},
                {}};
    for (int i = 0; i < 8; i++) c.padding[i] = padding[i];
    for (int i = 0; i < 256; i++) c.decode[i] = -1;
    for (int i = 0; i < (1 << bits); i++) {
        unsigned char ch = static_cast<unsigned char>(alphabet[i]);
        c.decode[ch] = static_cast<signed char>(i);
        if (any_case && ch >= 'a' && ch <= 'z')
            c.decode[ch - 'a' + 'A'] = static_cast<signed char>(i);
    }
    return c;
}

constexpr int kBase64Padding[8] = {0, -1, 2, 1, -1, -1, -1, -1};
constexpr BaseCodec kBase64 = MakeCodec(
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", 6, kBase64Padding, false);
constexpr int kBase32Padding[8] = {0, -1, 6, -1, 4, 3, -1, 1};
constexpr BaseCodec kBase32 =
    MakeCodec("abcdefghijklmnopqrstuvwxyz234567", 5, kBase32Padding, true);

std::string EncodeGroups(const BaseCodec& c, const unsigned char* p, size_t len) {
    const uint32_t mask = (1u << c.bits) - 1;
    std::string out;
    out.reserve((len + c.group_bytes - 1) / c.group_bytes * c.group_chars);
    uint32_t acc = 0;  // only its low nbits are pending
    int nbits = 0;
    for (size_t i = 0; i < len; i++) {
        acc = acc << 8 | p[i];
        nbits += 8;
        while (nbits >= c.bits) {
            nbits -= c.bits;
            out += c.alphabet[(acc >> nbits) & mask];
        }
    }
    if (nbits > 0) out += c.alphabet[(acc << (c.bits - nbits)) & mask];
    while (out.size() % c.group_chars != 0) out += '=';
    return out;
}

// Decodes up to the first character outside the alphabet. With pfInvalid, the
// text is valid when the characters form whole groups, or a partial group
// whose unused bits are zero, followed by exactly its padding and then no
// alphabet character.
std::vector<unsigned char> DecodeGroups(const BaseCodec& c, const char* p, bool* pfInvalid) {
    auto value = [&c](char ch) { return c.decode[static_cast<unsigned char>(ch)]; };
    if (pfInvalid) *pfInvalid = false;
    std::vector<unsigned char> out;
    out.reserve(std::strlen(p) * c.bits / 8);
    uint32_t acc = 0;  // the nbits bits not yet emitted
    int nbits = 0;
    size_t count = 0;
    for (; value(*p) >= 0; p++, count++) {
        acc = acc << c.bits | static_cast<uint32_t>(value(*p));
        nbits += c.bits;
        if (nbits >= 8) {
            nbits -= 8;
            out.push_back(static_cast<unsigned char>(acc >> nbits));
        }
        acc &= (1u << nbits) - 1;
    }
    if (pfInvalid) {
        const int pad = c.padding[count % c.group_chars];
        bool ok = pad >= 0 && acc == 0;
        for (int i = 0; ok && i < pad; i++) ok = p[i] == '=';
        if (ok && pad > 0 && value(p[pad]) >= 0) ok = false;
        *pfInvalid = !ok;
    }
    return out;
}

const char* const SAFE_CHARS =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ01234567890 .,;_/:?@()";

}  // namespace

signed char HexDigit(char c) {
    return p_util_hexdigit.v[static_cast<unsigned char>(c)];
}

bool IsHex(const std::string& str) {
    for (char c : str) {
        if (HexDigit(c) < 0) return false;
    }
    return !str.empty() && str.size() % 2 == 0;
}

std::vector<unsigned char> ParseHex(const char* psz) {
    std::vector<unsigned char> vch;
    while (true) {
        while (IsSpace(*psz)) psz++;
        signed char c = HexDigit(*psz++);
        if (c == -1) break;
        unsigned char n = static_cast<unsigned char>(c << 4);
        c = HexDigit(*psz++);
        if (c == -1) break;
        n |= static_cast<unsigned char>(c);
        vch.push_back(n);
    }
    return vch;
}

std::vector<unsigned char> ParseHex(const std::string& str) {
    return ParseHex(str.c_str());
}

std::string SanitizeString(const std::string& str) {
    std::string strResult;
    for (char c : str) {
        if (c != '\0' && std::strchr(SAFE_CHARS, c) != nullptr) strResult.push_back(c);
    }
    return strResult;
}

std::string EncodeBase64(const unsigned char* pch, size_t len) {
    return EncodeGroups(kBase64, pch, len);
}

std::string EncodeBase64(const std::string& str) {
    return EncodeBase64(reinterpret_cast<const unsigned char*>(str.data()), str.size());
}

std::vector<unsigned char> DecodeBase64(const char* p, bool* pfInvalid) {
    return DecodeGroups(kBase64, p, pfInvalid);
}

std::string DecodeBase64(const std::string& str) {
    std::vector<unsigned char> vchRet = DecodeBase64(str.c_str());
    return std::string(vchRet.begin(), vchRet.end());
}

std::string EncodeBase32(const unsigned char* pch, size_t len) {
    return EncodeGroups(kBase32, pch, len);
}

std::string EncodeBase32(const std::string& str) {
    return EncodeBase32(reinterpret_cast<const unsigned char*>(str.data()), str.size());
}

std::vector<unsigned char> DecodeBase32(const char* p, bool* pfInvalid) {
    return DecodeGroups(kBase32, p, pfInvalid);
}

std::string DecodeBase32(const std::string& str) {
    std::vector<unsigned char> vchRet = DecodeBase32(str.c_str());
    return std::string(vchRet.begin(), vchRet.end());
}

bool ParseInt32(const std::string& str, int32_t* out) {
    char* endp = nullptr;
    errno = 0;  // strtol will not set errno if valid
    long int n = std::strtol(str.c_str(), &endp, 10);
    if (out) *out = static_cast<int32_t>(n);
    // The whole text must be consumed: the end is the string's terminating zero,
    // not a zero byte inside it. Neither long's nor int32's range may overflow.
    return endp == str.c_str() + str.size() && !errno && n >= std::numeric_limits<int32_t>::min() &&
           n <= std::numeric_limits<int32_t>::max();
}

std::string FormatParagraph(const std::string& in, size_t width, size_t indent) {
    std::string out;
    size_t col = 0;
    size_t pos = 0;
    while (pos < in.size()) {
        size_t start = in.find_first_not_of(' ', pos);
        if (start == std::string::npos) break;
        size_t stop = in.find(' ', start);
        if (stop == std::string::npos) stop = in.size();
        size_t wlen = stop - start;
        if (col > 0) {
            if (col + wlen > width) {
                out.push_back('\n');
                out.append(indent, ' ');
                col = 0;
            } else {
                out.push_back(' ');
            }
        }
        out.append(in, start, wlen);
        col += wlen + 1;
        pos = stop;
    }
    return out;
}

std::string i64tostr(int64_t n) {
    return fmt::sprintf("%d", n);
}

std::string itostr(int n) {
    return fmt::sprintf("%d", n);
}

int64_t atoi64(const char* psz) {
    return std::strtoll(psz, nullptr, 10);
}

int64_t atoi64(const std::string& str) {
    return std::strtoll(str.c_str(), nullptr, 10);
}

int atoi(const std::string& str) {
    return std::atoi(str.c_str());
}

#ifndef MORAINE_CORE_UTILSTRENCODINGS_H
#define MORAINE_CORE_UTILSTRENCODINGS_H

#include <cstdint>
#include <string>
#include <vector>

// Hex, base64/base32 and small text helpers. None of them throws on bad input:
// decoders stop at the first character they do not accept.

// 0..15 for a hex digit, -1 for any other byte (bytes >= 0x80 included).
signed char HexDigit(char c);
// White space of the classic C locale (space, \t \n \v \f \r). Classified on
// the unsigned byte value, so text from outside (bytes >= 0x80) is never white
// space and never reaches <cctype> with a negative argument.
inline bool IsSpace(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u == ' ' || (u >= '\t' && u <= '\r');
}
// Non-empty, even length, hex digits only.
bool IsHex(const std::string& str);
// Two digits per byte; white space is skipped before a pair; stops at the
// first other character (a lone trailing digit is dropped).
std::vector<unsigned char> ParseHex(const char* psz);
std::vector<unsigned char> ParseHex(const std::string& str);

// Lower-case hex of a range of byte-sized elements, optionally space-separated.
template <typename T>
std::string HexStr(const T itbegin, const T itend, bool fSpaces = false) {
    static const char hexmap[16] = {'0', '1', '2', '3', '4', '5', '6', '7',
                                    '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    std::string rv;
    rv.reserve((itend - itbegin) * 3);
    for (T it = itbegin; it < itend; ++it) {
        unsigned char val = static_cast<unsigned char>(*it);
        if (fSpaces && it != itbegin) rv.push_back(' ');
        rv.push_back(hexmap[val >> 4]);
        rv.push_back(hexmap[val & 15]);
    }
    return rv;
}
template <typename T>
inline std::string HexStr(const T& vch, bool fSpaces = false) {
    return HexStr(vch.begin(), vch.end(), fSpaces);
}

// Keeps only letters, digits and " .,;_/:?@()".
std::string SanitizeString(const std::string& str);

std::vector<unsigned char> DecodeBase64(const char* p, bool* pfInvalid = nullptr);
std::string DecodeBase64(const std::string& str);
std::string EncodeBase64(const unsigned char* pch, size_t len);
std::string EncodeBase64(const std::string& str);
std::vector<unsigned char> DecodeBase32(const char* p, bool* pfInvalid = nullptr);
std::string DecodeBase32(const std::string& str);
std::string EncodeBase32(const unsigned char* pch, size_t len);
std::string EncodeBase32(const std::string& str);

// True only when the whole text is a decimal number in the int32 range;
// *out receives the (truncated) value whatever the verdict.
bool ParseInt32(const std::string& str, int32_t* out);

// Word-wraps at width; continuation lines start with indent spaces.
std::string FormatParagraph(const std::string& in, size_t width = 79, size_t indent = 0);

std::string i64tostr(int64_t n);
std::string itostr(int n);
int64_t atoi64(const char* psz);
int64_t atoi64(const std::string& str);
int atoi(const std::string& str);

#endif

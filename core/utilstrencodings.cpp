#include "core/utilstrencodings.h"

#include <fmt/printf.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// White space of the classic C locale. Classified on the unsigned byte value so
// that text from outside (bytes >= 0x80) never reaches <cctype> with a negative
// argument.
inline bool IsSpace(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u == ' ' || (u >= '\t' && u <= '\r');
}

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
    static const char* pbase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

    std::string strRet;
    strRet.reserve((len + 2) / 3 * 4);

    int mode = 0, left = 0;
    const unsigned char* pchEnd = pch + len;

    while (pch < pchEnd) {
        int enc = *(pch++);
        switch (mode) {
            case 0:  // we have no bits
                strRet += pbase64[enc >> 2];
                left = (enc & 3) << 4;
                mode = 1;
                break;
            case 1:  // we have two bits
                strRet += pbase64[left | (enc >> 4)];
                left = (enc & 15) << 2;
                mode = 2;
                break;
            case 2:  // we have four bits
                strRet += pbase64[left | (enc >> 6)];
                strRet += pbase64[enc & 63];
                mode = 0;
                break;
        }
    }

    if (mode) {
        strRet += pbase64[left];
        strRet += '=';
        if (mode == 1) strRet += '=';
    }

    return strRet;
}

std::string EncodeBase64(const std::string& str) {
    return EncodeBase64(reinterpret_cast<const unsigned char*>(str.data()), str.size());
}

std::vector<unsigned char> DecodeBase64(const char* p, bool* pfInvalid) {
    static int decode64_table[256];
    static const bool table_ready = [] {
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int& v : decode64_table) v = -1;
        for (int i = 0; i < 64; i++) decode64_table[static_cast<unsigned char>(alphabet[i])] = i;
        return true;
    }();
    (void)table_ready;

    if (pfInvalid) *pfInvalid = false;

    std::vector<unsigned char> vchRet;
    vchRet.reserve(std::strlen(p) * 3 / 4);

    int mode = 0;
    int left = 0;

    while (true) {
        int dec = decode64_table[static_cast<unsigned char>(*p)];
        if (dec == -1) break;
        p++;
        switch (mode) {
            case 0:  // we have no bits and get 6
                left = dec;
                mode = 1;
                break;
            case 1:  // we have 6 bits and keep 4
                vchRet.push_back(static_cast<unsigned char>((left << 2) | (dec >> 4)));
                left = dec & 15;
                mode = 2;
                break;
            case 2:  // we have 4 bits and get 6, we keep 2
                vchRet.push_back(static_cast<unsigned char>((left << 4) | (dec >> 2)));
                left = dec & 3;
                mode = 3;
                break;
            case 3:  // we have 2 bits and get 6
                vchRet.push_back(static_cast<unsigned char>((left << 6) | dec));
                mode = 0;
                break;
        }
    }

    if (pfInvalid) {
        switch (mode) {
            case 0:  // 4n base64 characters processed: ok
                break;
            case 1:  // 4n+1 base64 character processed: impossible
                *pfInvalid = true;
                break;
            case 2:  // 4n+2 base64 characters processed: require '=='
                if (left || p[0] != '=' || p[1] != '=' ||
                    decode64_table[static_cast<unsigned char>(p[2])] != -1)
                    *pfInvalid = true;
                break;
            case 3:  // 4n+3 base64 characters processed: require '='
                if (left || p[0] != '=' || decode64_table[static_cast<unsigned char>(p[1])] != -1)
                    *pfInvalid = true;
                break;
        }
    }

    return vchRet;
}

std::string DecodeBase64(const std::string& str) {
    std::vector<unsigned char> vchRet = DecodeBase64(str.c_str());
    return std::string(vchRet.begin(), vchRet.end());
}

std::string EncodeBase32(const unsigned char* pch, size_t len) {
    static const char* pbase32 = "abcdefghijklmnopqrstuvwxyz234567";

    std::string strRet;
    strRet.reserve((len + 4) / 5 * 8);

    int mode = 0, left = 0;
    const unsigned char* pchEnd = pch + len;

    while (pch < pchEnd) {
        int enc = *(pch++);
        switch (mode) {
            case 0:  // we have no bits
                strRet += pbase32[enc >> 3];
                left = (enc & 7) << 2;
                mode = 1;
                break;
            case 1:  // we have three bits
                strRet += pbase32[left | (enc >> 6)];
                strRet += pbase32[(enc >> 1) & 31];
                left = (enc & 1) << 4;
                mode = 2;
                break;
            case 2:  // we have one bit
                strRet += pbase32[left | (enc >> 4)];
                left = (enc & 15) << 1;
                mode = 3;
                break;
            case 3:  // we have four bits
                strRet += pbase32[left | (enc >> 7)];
                strRet += pbase32[(enc >> 2) & 31];
                left = (enc & 3) << 3;
                mode = 4;
                break;
            case 4:  // we have two bits
                strRet += pbase32[left | (enc >> 5)];
                strRet += pbase32[enc & 31];
                mode = 0;
        }
    }

    static const int nPadding[5] = {0, 6, 4, 3, 1};
    if (mode) {
        strRet += pbase32[left];
        for (int n = 0; n < nPadding[mode]; n++) strRet += '=';
    }

    return strRet;
}

std::string EncodeBase32(const std::string& str) {
    return EncodeBase32(reinterpret_cast<const unsigned char*>(str.data()), str.size());
}

std::vector<unsigned char> DecodeBase32(const char* p, bool* pfInvalid) {
    static int decode32_table[256];
    static const bool table_ready = [] {
        for (int& v : decode32_table) v = -1;
        for (int c = 'a'; c <= 'z'; c++) decode32_table[c] = c - 'a';
        for (int c = 'A'; c <= 'Z'; c++) decode32_table[c] = c - 'A';
        for (int c = '2'; c <= '7'; c++) decode32_table[c] = c - '2' + 26;
        return true;
    }();
    (void)table_ready;
    auto dec_of = [](char c) { return decode32_table[static_cast<unsigned char>(c)]; };

    if (pfInvalid) *pfInvalid = false;

    std::vector<unsigned char> vchRet;
    vchRet.reserve((std::strlen(p)) * 5 / 8);

    int mode = 0;
    int left = 0;

    while (true) {
        int dec = dec_of(*p);
        if (dec == -1) break;
        p++;
        switch (mode) {
            case 0:  // we have no bits and get 5
                left = dec;
                mode = 1;
                break;
            case 1:  // we have 5 bits and keep 2
                vchRet.push_back(static_cast<unsigned char>((left << 3) | (dec >> 2)));
                left = dec & 3;
                mode = 2;
                break;
            case 2:  // we have 2 bits and keep 7
                left = left << 5 | dec;
                mode = 3;
                break;
            case 3:  // we have 7 bits and keep 4
                vchRet.push_back(static_cast<unsigned char>((left << 1) | (dec >> 4)));
                left = dec & 15;
                mode = 4;
                break;
            case 4:  // we have 4 bits, and keep 1
                vchRet.push_back(static_cast<unsigned char>((left << 4) | (dec >> 1)));
                left = dec & 1;
                mode = 5;
                break;
            case 5:  // we have 1 bit, and keep 6
                left = left << 5 | dec;
                mode = 6;
                break;
            case 6:  // we have 6 bits, and keep 3
                vchRet.push_back(static_cast<unsigned char>((left << 2) | (dec >> 3)));
                left = dec & 7;
                mode = 7;
                break;
            case 7:  // we have 3 bits, and keep 0
                vchRet.push_back(static_cast<unsigned char>((left << 5) | dec));
                mode = 0;
                break;
        }
    }

    if (pfInvalid) {
        // The padding that must follow n characters of a group, by n mod 8.
        static const int nPadding[8] = {0, -1, 6, -1, 4, 3, -1, 1};
        int pad = nPadding[mode];
        if (pad < 0) {
            *pfInvalid = true;
        } else if (pad > 0) {
            bool ok = left == 0;
            for (int i = 0; ok && i < pad; i++) ok = p[i] == '=';
            if (ok && dec_of(p[pad]) != -1) ok = false;
            if (!ok) *pfInvalid = true;
        }
    }

    return vchRet;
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
    // Make sure the whole string was consumed (the end is the terminating zero)
    // and that long's range did not overflow nor the result leave int32's.
    return endp && *endp == 0 && !errno && n >= std::numeric_limits<int32_t>::min() &&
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

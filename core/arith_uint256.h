#ifndef MORAINE_CORE_ARITH_UINT256_H
#define MORAINE_CORE_ARITH_UINT256_H

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

class uint256;

class uint_error : public std::runtime_error {
  public:
    explicit uint_error(const std::string& str) : std::runtime_error(str) {}
};

// Fixed-width unsigned integer: BITS/32 limbs, least significant first, all
// arithmetic modulo 2^BITS.
template <unsigned int BITS>
class base_uint {
  protected:
    enum { WIDTH = BITS / 32 };
    uint32_t pn[WIDTH];

  public:
    base_uint() {
        for (int i = 0; i < WIDTH; i++) pn[i] = 0;
    }
    base_uint(uint64_t b) {
        pn[0] = static_cast<uint32_t>(b);
        pn[1] = static_cast<uint32_t>(b >> 32);
        for (int i = 2; i < WIDTH; i++) pn[i] = 0;
    }
    explicit base_uint(const std::string& str);

    bool operator!() const {
        for (int i = 0; i < WIDTH; i++)
            if (pn[i] != 0) return false;
        return true;
    }
    const base_uint operator~() const {
        base_uint ret;
        for (int i = 0; i < WIDTH; i++) ret.pn[i] = ~pn[i];
        return ret;
    }
    const base_uint operator-() const {
        base_uint ret;
        for (int i = 0; i < WIDTH; i++) ret.pn[i] = ~pn[i];
        ++ret;
        return ret;
    }

    double getdouble() const;

    base_uint& operator=(uint64_t b) {
        *this = base_uint(b);
        return *this;
    }
    base_uint& operator^=(const base_uint& b) {
        for (int i = 0; i < WIDTH; i++) pn[i] ^= b.pn[i];
        return *this;
    }
    base_uint& operator&=(const base_uint& b) {
        for (int i = 0; i < WIDTH; i++) pn[i] &= b.pn[i];
        return *this;
    }
    base_uint& operator|=(const base_uint& b) {
        for (int i = 0; i < WIDTH; i++) pn[i] |= b.pn[i];
        return *this;
    }
    base_uint& operator^=(uint64_t b) { return *this ^= base_uint(b); }
    base_uint& operator|=(uint64_t b) { return *this |= base_uint(b); }

    base_uint& operator<<=(unsigned int shift);
    base_uint& operator>>=(unsigned int shift);

    base_uint& operator+=(const base_uint& b) {
        uint64_t carry = 0;
        for (int i = 0; i < WIDTH; i++) {
            uint64_t n = carry + pn[i] + b.pn[i];
            pn[i] = static_cast<uint32_t>(n);
            carry = n >> 32;
        }
        return *this;
    }
    base_uint& operator-=(const base_uint& b) {
        *this += -b;
        return *this;
    }
    base_uint& operator+=(uint64_t b64) { return *this += base_uint(b64); }
    base_uint& operator-=(uint64_t b64) { return *this += -base_uint(b64); }

    base_uint& operator*=(uint32_t b32);
    base_uint& operator*=(const base_uint& b);
    // Throws uint_error("Division by zero"); *this is zero afterwards.
    base_uint& operator/=(const base_uint& b);

    base_uint& operator++() {
        int i = 0;
        while (i < WIDTH && ++pn[i] == 0) i++;
        return *this;
    }
    const base_uint operator++(int) {
        const base_uint ret = *this;
        ++(*this);
        return ret;
    }
    base_uint& operator--() {
        int i = 0;
        while (i < WIDTH && --pn[i] == UINT32_MAX) i++;
        return *this;
    }
    const base_uint operator--(int) {
        const base_uint ret = *this;
        --(*this);
        return ret;
    }

    int CompareTo(const base_uint& b) const;
    bool EqualTo(uint64_t b) const;

    friend inline const base_uint operator+(const base_uint& a, const base_uint& b) {
        return base_uint(a) += b;
    }
    friend inline const base_uint operator-(const base_uint& a, const base_uint& b) {
        return base_uint(a) -= b;
    }
    friend inline const base_uint operator*(const base_uint& a, const base_uint& b) {
        return base_uint(a) *= b;
    }
    friend inline const base_uint operator/(const base_uint& a, const base_uint& b) {
        return base_uint(a) /= b;
    }
    friend inline const base_uint operator|(const base_uint& a, const base_uint& b) {
        return base_uint(a) |= b;
    }
    friend inline const base_uint operator&(const base_uint& a, const base_uint& b) {
        return base_uint(a) &= b;
    }
    friend inline const base_uint operator^(const base_uint& a, const base_uint& b) {
        return base_uint(a) ^= b;
    }
    friend inline const base_uint operator>>(const base_uint& a, int shift) {
        return base_uint(a) >>= shift;
    }
    friend inline const base_uint operator<<(const base_uint& a, int shift) {
        return base_uint(a) <<= shift;
    }
    friend inline const base_uint operator*(const base_uint& a, uint32_t b) {
        return base_uint(a) *= b;
    }
    friend inline bool operator==(const base_uint& a, const base_uint& b) {
        return std::memcmp(a.pn, b.pn, sizeof(a.pn)) == 0;
    }
    friend inline bool operator!=(const base_uint& a, const base_uint& b) { return !(a == b); }
    friend inline bool operator>(const base_uint& a, const base_uint& b) {
        return a.CompareTo(b) > 0;
    }
    friend inline bool operator<(const base_uint& a, const base_uint& b) {
        return a.CompareTo(b) < 0;
    }
    friend inline bool operator>=(const base_uint& a, const base_uint& b) {
        return a.CompareTo(b) >= 0;
    }
    friend inline bool operator<=(const base_uint& a, const base_uint& b) {
        return a.CompareTo(b) <= 0;
    }
    friend inline bool operator==(const base_uint& a, uint64_t b) { return a.EqualTo(b); }
    friend inline bool operator!=(const base_uint& a, uint64_t b) { return !a.EqualTo(b); }

    // 64 lower-case hex digits, most significant first (same text as the blob's).
    std::string GetHex() const;
    void SetHex(const char* psz);
    void SetHex(const std::string& str);
    std::string ToString() const;

    static constexpr unsigned int size() { return sizeof(pn); }

    // 1 + the position of the highest set bit; 0 for zero.
    unsigned int bits() const;

    uint64_t GetLow64() const { return pn[0] | static_cast<uint64_t>(pn[1]) << 32; }
};

class arith_uint256 : public base_uint<256> {
  public:
    arith_uint256() {}
    arith_uint256(const base_uint<256>& b) : base_uint<256>(b) {}
    arith_uint256(uint64_t b) : base_uint<256>(b) {}
    explicit arith_uint256(const std::string& str) : base_uint<256>(str) {}

    // The compact form of block difficulty: 8-bit size, sign bit, 23-bit mantissa.
    arith_uint256& SetCompact(uint32_t nCompact, bool* pfNegative = nullptr,
                              bool* pfOverflow = nullptr);
    uint32_t GetCompact(bool fNegative = false) const;

    friend uint256 ArithToUint256(const arith_uint256&);
    friend arith_uint256 UintToArith256(const uint256&);
};

uint256 ArithToUint256(const arith_uint256&);
arith_uint256 UintToArith256(const uint256&);

#endif

// 256-bit arithmetic, the conversion to and from the blob, and the compact form.

#include "core/arith_uint256.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/uint256.h"

namespace {
arith_uint256 A(const char* hex) {
    return UintToArith256(uint256S(hex));
}
const arith_uint256 kOne(1);
}  // namespace

TEST(ArithUint256, ConversionKeepsTheNumberAndItsText) {
    uint256 u = uint256S("ff00000000000000000000000000000000000000000000000000000000001234");
    arith_uint256 a = UintToArith256(u);
    EXPECT_EQ(a.GetHex(), u.GetHex());
    EXPECT_EQ(a.GetLow64(), 0x1234u);
    EXPECT_EQ(ArithToUint256(a), u);
    EXPECT_EQ(arith_uint256(std::string("0x1234")), arith_uint256(0x1234));
}

TEST(ArithUint256, Shifts) {
    arith_uint256 v = A("8000000000000000000000000000000000000000000000000000000000000001");
    EXPECT_EQ(v << 0, v);
    EXPECT_EQ(v >> 0, v);
    for (unsigned n : {256u, 257u, 1000u}) {
        arith_uint256 l = v, r = v;
        l <<= n;
        r >>= n;
        EXPECT_EQ(l, arith_uint256(0)) << n;
        EXPECT_EQ(r, arith_uint256(0)) << n;
    }
    // Worker i starts at i << 152: bit 24 of limb 4, bit 0 of blob byte 19.
    uint256 b = ArithToUint256(kOne << 152);
    for (int i = 0; i < 32; i++) EXPECT_EQ(b.begin()[i], i == 19 ? 1 : 0) << i;
    EXPECT_EQ((kOne << 255) >> 255, kOne);
    EXPECT_EQ((v << 4) >> 4, A("01"));
    EXPECT_EQ(A("123456789abcdef") << 36, A("123456789abcdef000000000"));
    EXPECT_EQ(A("123456789abcdef000000000") >> 37, A("91a2b3c4d5e6f7"));
}

TEST(ArithUint256, AdditionSubtractionMultiplication) {
    arith_uint256 max = ~arith_uint256(0);
    EXPECT_EQ(max + kOne, arith_uint256(0));
    EXPECT_EQ(arith_uint256(0) - kOne, max);
    EXPECT_EQ(A("ffffffff") + kOne, A("100000000"));
    EXPECT_EQ(A("100000000") - kOne, A("ffffffff"));
    arith_uint256 x = A("ffffffffffffffff");
    EXPECT_EQ(x * x, A("fffffffffffffffe0000000000000001"));
    arith_uint256 y = A("123456789");
    y *= 0x10u;
    EXPECT_EQ(y, A("1234567890"));
    EXPECT_EQ(max * max, kOne);  // (-1)^2 modulo 2^256
    EXPECT_EQ((A("05") | A("0a")), A("0f"));
}

TEST(ArithUint256, Division) {
    EXPECT_EQ(arith_uint256(7) / arith_uint256(2), arith_uint256(3));
    EXPECT_EQ(arith_uint256(2) / arith_uint256(7), arith_uint256(0));
    arith_uint256 big = A("fffffffffffffffe0000000000000001");
    EXPECT_EQ(big / A("ffffffffffffffff"), A("ffffffffffffffff"));
    EXPECT_EQ((kOne << 255) / (kOne << 100), kOne << 155);

    arith_uint256 z(5);
    try {
        z /= arith_uint256(0);
        FAIL() << "no exception";
    } catch (const uint_error& e) {
        EXPECT_STREQ(e.what(), "Division by zero");
    }
    EXPECT_EQ(z, arith_uint256(0));
}

TEST(ArithUint256, CompareBitsEqualToDouble) {
    EXPECT_EQ((kOne << 255).CompareTo(kOne), 1);
    EXPECT_EQ(kOne.CompareTo(kOne << 255), -1);
    EXPECT_EQ(A("1234").CompareTo(A("1234")), 0);
    EXPECT_TRUE(A("ffffffff00000000") > A("fffffffe00000001"));

    EXPECT_EQ(arith_uint256(0).bits(), 0u);
    EXPECT_EQ(kOne.bits(), 1u);
    EXPECT_EQ((kOne << 255).bits(), 256u);
    EXPECT_EQ(A("80000000").bits(), 32u);

    EXPECT_TRUE(A("123456789abcdef0").EqualTo(0x123456789abcdef0ULL));
    EXPECT_FALSE((A("123456789abcdef0") + (kOne << 64)).EqualTo(0x123456789abcdef0ULL));

    EXPECT_EQ((kOne << 255).getdouble(), std::ldexp(1.0, 255));
    EXPECT_EQ(A("ffffffffffffffff").getdouble(), 18446744073709551615.0);
}

TEST(ArithUint256, SetCompactTable) {
    const struct {
        uint32_t compact;
        const char* hex;
        bool negative, overflow;
    } cases[] = {
        {0x1d00ffff, "00000000ffff0000000000000000000000000000000000000000000000000000", false,
         false},
        {0x04923456, "0000000000000000000000000000000000000000000000000000000012345600", true,
         false},
        {0x01003456, "0000000000000000000000000000000000000000000000000000000000000000", false,
         false},
        {0x01123456, "0000000000000000000000000000000000000000000000000000000000000012", false,
         false},
        {0x00123456, "0000000000000000000000000000000000000000000000000000000000000000", false,
         false},
        {0xff123456, "0000000000000000000000000000000000000000000000000000000000000000", false,
         true},
        // Just inside the range: the value is 2^248.
        {0x20010000, "0100000000000000000000000000000000000000000000000000000000000000", false,
         false},
        {0x21000100, "0100000000000000000000000000000000000000000000000000000000000000", false,
         false},
        {0x22000001, "0100000000000000000000000000000000000000000000000000000000000000", false,
         false},
        // One byte further: the value does not fit (and wraps to zero).
        {0x21010000, "0000000000000000000000000000000000000000000000000000000000000000", false,
         true},
        {0x22000100, "0000000000000000000000000000000000000000000000000000000000000000", false,
         true},
        {0x23000001, "0000000000000000000000000000000000000000000000000000000000000000", false,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.compact);
        bool negative = !c.negative, overflow = !c.overflow;
        arith_uint256 v;
        v.SetCompact(c.compact, &negative, &overflow);
        EXPECT_EQ(v.GetHex(), c.hex);
        EXPECT_EQ(negative, c.negative);
        EXPECT_EQ(overflow, c.overflow);
    }
}

TEST(ArithUint256, GetCompactTable) {
    const struct {
        arith_uint256 value;
        bool negative;
        uint32_t compact;
    } cases[] = {
        {A("ffff") << 208, false, 0x1d00ffff}, {A("12345600"), true, 0x04923456},
        {A("12345600"), false, 0x04123456},    {A("12"), false, 0x01120000},
        {A("80"), false, 0x02008000},          {kOne << 255, false, 0x21008000},
        {arith_uint256(0), false, 0},          {arith_uint256(0), true, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.GetCompact(c.negative), c.compact) << c.value.GetHex();
    }
}

// The blob's hex form and its salted hash.

#include "core/uint256.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

// Pins how uint256 turns hex text into bytes and back, which vector sizes the uint256 and uint160
// constructors accept, and how a salt affects GetHash. Parsing is lenient: leading white space and
// a 0x prefix are skipped, digits are taken up to the first other character, and the value is
// right-aligned with zeros in front. Text without usable digits gives zero instead of an error.
TEST(Uint256, SetHexTable) {
    const struct {
        const char* text;
        const char* hex;  // expected GetHex()
    } cases[] = {
        {"", "0000000000000000000000000000000000000000000000000000000000000000"},
        {"   ", "0000000000000000000000000000000000000000000000000000000000000000"},
        {"0x", "0000000000000000000000000000000000000000000000000000000000000000"},
        {"-1", "0000000000000000000000000000000000000000000000000000000000000000"},
        {"x12", "0000000000000000000000000000000000000000000000000000000000000000"},
        {"  0X1f", "000000000000000000000000000000000000000000000000000000000000001f"},
        {"abc", "0000000000000000000000000000000000000000000000000000000000000abc"},
        {"12 34", "0000000000000000000000000000000000000000000000000000000000000012"},
        {"\t\n\v\f\rff", "00000000000000000000000000000000000000000000000000000000000000ff"},
        // 66 digits: the two most significant fall off.
        {"ab0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20",
         "0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20"},
        {"0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f",
         "0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f"},
        // Bytes of 0x80 and above are neither space nor digits.
        {"\xa0"
         "12",
         "0000000000000000000000000000000000000000000000000000000000000000"},
        {"12\xff"
         "34",
         "0000000000000000000000000000000000000000000000000000000000000012"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        uint256 v;
        v.SetHex(std::string(c.text));
        EXPECT_EQ(v.GetHex(), c.hex);
        EXPECT_EQ(v.ToString(), c.hex);
    }
}

TEST(Uint256, HexListsBytesInReverse) {
    uint256 v;
    v.SetHex("abc");
    // Digits pair up from the right end: "bc" fills byte 0 and the lone "a" becomes 0x0a in byte
    // 1.
    EXPECT_EQ(v.begin()[0], 0xbc);
    EXPECT_EQ(v.begin()[1], 0x0a);
    for (int i = 2; i < 32; i++) EXPECT_EQ(v.begin()[i], 0);

    uint256 f;
    f.SetHex("0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f");
    // Swapping the two digits within a pair would give 0xf0 here.
    for (unsigned char b : f) EXPECT_EQ(b, 0x0f);
}

TEST(Uint256, VectorConstructorChecksSizeInEveryBuild) {
    std::vector<unsigned char> v(32);
    // Byte i holds the value i, so a misplaced byte shows up in the hex; byte 31, 0x1f, is printed
    // first.
    for (int i = 0; i < 32; i++) v[i] = static_cast<unsigned char>(i);
    uint256 u(v);
    EXPECT_EQ(u.GetHex(), "1f1e1d1c1b1a191817161514131211100f0e0d0c0b0a09080706050403020100");
    // The size must match exactly: one byte less or more is refused, and uint160 takes 20 bytes
    // but not 32.
    EXPECT_THROW(uint256(std::vector<unsigned char>(31)), std::invalid_argument);
    EXPECT_THROW(uint256(std::vector<unsigned char>(33)), std::invalid_argument);
    EXPECT_THROW(uint160(std::vector<unsigned char>(32)), std::invalid_argument);
    EXPECT_NO_THROW(uint160(std::vector<unsigned char>(20)));
}

TEST(Uint256, SaltedHash) {
    uint256 v;
    v.SetHex("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
    // All words zero after salting with itself.
    EXPECT_EQ(v.GetHash(v), 0x326594F32ABE6F50ULL);
    // Zero salted with zero leaves the same all-zero words as a value salted with itself, so the
    // constant is the same.
    EXPECT_EQ(uint256().GetHash(uint256()), 0x326594F32ABE6F50ULL);
    uint256 salt;
    salt.SetHex("01");
    // Only a difference is required here, so this line does not fix the hash values themselves.
    EXPECT_NE(v.GetHash(salt), v.GetHash(uint256()));
}

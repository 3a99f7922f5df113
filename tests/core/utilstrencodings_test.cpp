// Hex, base64/base32 (RFC 4648 vectors) and the small text helpers.

#include "core/utilstrencodings.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "tests/core/test_util.h"

// Checks the text helpers through tables that pair an input with its exact result, malformed input
// included. Hex and the two base encodings are tested in both directions, and long inputs come
// from Pattern in the shared test header. The decoders return whatever they could decode and
// report bad input through a separate flag, so a caller that ignores the flag still receives
// partial data.
TEST(Hex, ParseHexTable) {
    // Only whole digit pairs count: "12 34 5" drops the lone 5. White space is skipped between
    // pairs but not inside one, so "1 2" gives nothing, and "0x12" stops at the x.
    const struct {
        std::string text;
        const char* hex;
    } cases[] = {
        {"12 34 5", "1234"},
        {" 0a1B", "0a1b"},
        {"1 2", ""},
        {"0x12", ""},
        {"", ""},
        {"\t\r\n00ff", "00ff"},
        {"abcdefABCDEF0123456789", "abcdefabcdef0123456789"},
        {"12\xa0"
         "34",
         "12"},  // a byte >= 0x80 is not white space
        {"\xe0"
         "1234",
         ""},
        {std::string("12\0"
                     "34",
                     5),
         "12"},  // the string form stops at a zero byte
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HexStr(ParseHex(c.text)), c.hex) << c.text;
        // c_str() hides whatever follows an embedded zero byte, so the string overload has to stop
        // there too for both calls to agree.
        EXPECT_EQ(HexStr(ParseHex(c.text.c_str())), c.hex) << c.text;
    }
}

// Every byte value is classified without touching <cctype> with a negative
// argument, and the table agrees with the definition of a hex digit.
TEST(Hex, HexDigitCoversAllByteValues) {
    for (int b = 0; b < 256; b++) {
        // Where char is signed, values from 128 up become negative here; used directly as a table
        // index they would read out of bounds.
        char c = static_cast<char>(b);
        int expected = -1;
        if (b >= '0' && b <= '9') expected = b - '0';
        if (b >= 'a' && b <= 'f') expected = b - 'a' + 10;
        if (b >= 'A' && b <= 'F') expected = b - 'A' + 10;
        EXPECT_EQ(HexDigit(c), expected) << b;
    }
}

TEST(Hex, HexStrAndIsHex) {
    const std::vector<unsigned char> v = {0x00, 0xff, 0x10};
    EXPECT_EQ(HexStr(v), "00ff10");
    EXPECT_EQ(HexStr(v, true), "00 ff 10");
    EXPECT_EQ(HexStr(v.begin(), v.begin()), "");
    // '\x80' is negative where char is signed, and must print as 80 without its sign extension.
    const std::vector<char> signedBytes = {'\x80', '\x7f'};
    EXPECT_EQ(HexStr(signedBytes), "807f");

    EXPECT_FALSE(IsHex(""));
    // Three valid digits still fail, because the count must be even. Unlike ParseHex, IsHex
    // accepts no white space, as "0 " below shows.
    EXPECT_FALSE(IsHex("abc"));
    EXPECT_TRUE(IsHex("0A"));
    EXPECT_FALSE(IsHex("0g"));
    EXPECT_FALSE(IsHex("0 "));
}

TEST(Base64Base32, Rfc4648Vectors) {
    // Base64 turns 3 bytes into 4 characters and base32 turns 5 bytes into 8, with = filling the
    // last group. "foobar" has 6 bytes: two full base64 groups, but one full base32 group and one
    // byte that needs six pads.
    const struct {
        const char* plain;
        const char* b64;
        const char* b32;
    } cases[] = {
        {"", "", ""},
        {"f", "Zg==", "my======"},
        {"fo", "Zm8=", "mzxq===="},
        {"foo", "Zm9v", "mzxw6==="},
        {"foob", "Zm9vYg==", "mzxw6yq="},
        {"fooba", "Zm9vYmE=", "mzxw6ytb"},
        {"foobar", "Zm9vYmFy", "mzxw6ytboi======"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(EncodeBase64(c.plain), c.b64);
        EXPECT_EQ(EncodeBase32(c.plain), c.b32);
        EXPECT_EQ(DecodeBase64(std::string(c.b64)), c.plain);
        EXPECT_EQ(DecodeBase32(std::string(c.b32)), c.plain);
        // The encoder writes lower case, but the decoder must take upper case as well.
        std::string upper = c.b32;
        // toupper is undefined for negative values other than EOF, hence the inner cast.
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        bool invalid = true;
        auto bytes = DecodeBase32(upper.c_str(), &invalid);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.plain);
        EXPECT_FALSE(invalid);
        invalid = true;
        DecodeBase64(c.b64, &invalid);
        EXPECT_FALSE(invalid);
    }
    const unsigned char all[] = {0x00, 0xff, 0xfe, 0x80};
    // The first three bytes split into the six-bit values 0, 15, 63 and 62, which are A, P, / and
    // +, so both symbols of the alphabet are covered.
    EXPECT_EQ(EncodeBase64(all, 4), "AP/+gA==");
}

// Inputs of several groups with every byte value class (from Python's base64
// module), and a round trip for every length over many groups.
TEST(Base64Base32, LongInputsMatchPythonAndRoundTrip) {
    const struct {
        size_t len;
        const char* b64;
        const char* b32;
    } cases[] = {
        {7, "AwoRGB8mLQ==", "amfbcga7eywq===="},
        {23, "AwoRGB8mLTQ7QklQV15lbHN6gYiPlp0=", "amfbcga7eywtio2cjfifoxtfnrzxvamir6lj2==="},
        {40, "AwoRGB8mLTQ7QklQV15lbHN6gYiPlp2kq7K5wMfO1dzj6vH4/wYNFA==",
         "amfbcga7eywtio2cjfifoxtfnrzxvamir6lj3jflwk44br6o2xooh2xr7d7qmdiu"},
    };
    for (const auto& c : cases) {
        auto bytes = Pattern(c.len);
        EXPECT_EQ(EncodeBase64(bytes.data(), bytes.size()), c.b64) << c.len;
        EXPECT_EQ(EncodeBase32(bytes.data(), bytes.size()), c.b32) << c.len;
    }
    // Lengths 0 to 41 reach every remainder modulo 3 and modulo 5, and so every padding length of
    // both encodings.
    for (size_t len = 0; len <= 41; len++) {
        SCOPED_TRACE(len);
        auto bytes = Pattern(len);
        bool invalid = true;
        EXPECT_EQ(DecodeBase64(EncodeBase64(bytes.data(), len).c_str(), &invalid), bytes);
        EXPECT_FALSE(invalid);
        invalid = true;
        EXPECT_EQ(DecodeBase32(EncodeBase32(bytes.data(), len).c_str(), &invalid), bytes);
        EXPECT_FALSE(invalid);
    }
}

TEST(Base64Base32, InvalidFlag) {
    // In "Zh==" the h is 33, binary 100001; only its top two bits belong to the byte, and the four
    // left over must be zero. "Zm9=" fails likewise with two leftover bits. A character outside
    // the alphabet ends decoding, and after a full group, as in "Zm9v!", it does not set the flag.
    const struct {
        const char* text;
        const char* decoded;
        bool invalid;
    } b64[] = {
        {"Zg==", "f", false},  {"Zg=", "f", true},      {"Zg", "f", true},     {"Zh==", "f", true},
        {"Zg==A", "f", true},  {"Z", "", true},         {"Zm8=", "fo", false}, {"Zm9=", "fo", true},
        {"Zm8=A", "fo", true}, {"Zm9v!", "foo", false}, {"Z\xff", "", true},
    };
    for (const auto& c : b64) {
        // Starting from the opposite value proves that the decoder writes the flag in both cases.
        bool invalid = !c.invalid;
        auto v = DecodeBase64(c.text, &invalid);
        EXPECT_EQ(std::string(v.begin(), v.end()), c.decoded) << c.text;
        EXPECT_EQ(invalid, c.invalid) << c.text;
    }
    // One, three or six characters cannot end a group, since the last would complete no further
    // byte. "mz" fails because z is 25, binary 11001, and its two low bits are left over.
    // "mzxw6yq" lacks only its pad.
    const struct {
        const char* text;
        bool invalid;
    } b32[] = {
        {"my======", false}, {"my=====", true},   {"mz======", true}, {"my======a", true},
        {"m", true},         {"mzx", true},       {"mzxw6y", true},   {"mzxq====", false},
        {"mzxw6===", false}, {"mzxw6yq=", false}, {"mzxw6yq", true},
    };
    for (const auto& c : b32) {
        bool invalid = !c.invalid;
        DecodeBase32(c.text, &invalid);
        EXPECT_EQ(invalid, c.invalid) << c.text;
    }
}

TEST(Text, ParseInt32) {
    // The output is written even when parsing fails: "12a" returns false and stores 12. Leading
    // space is allowed but trailing space is not, and an empty text counts as 0. The minimum is
    // spelled -2147483647 - 1 because 2147483648 does not fit in int.
    const struct {
        std::string text;
        bool ok;
        int32_t value;
    } cases[] = {
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, -2147483647 - 1},
        {"12a", false, 12},
        {"12 ", false, 12},
        {" 12", true, 12},
        {"+7", true, 7},
        {"", true, 0},
        {"99999999999999999999", false, -1},
        {std::string("12\0"
                     "3",
                     4),
         false, 12},  // a zero byte inside is not the end
    };
    for (const auto& c : cases) {
        // 12345 appears in no row, so an output left unwritten is noticed.
        int32_t v = 12345;
        EXPECT_EQ(ParseInt32(c.text, &v), c.ok) << c.text;
        // -1 marks a row whose stored value is not compared.
        if (c.value != -1) {
            EXPECT_EQ(v, c.value) << c.text;
        }
        // A null output pointer is allowed and must not change the verdict.
        EXPECT_EQ(ParseInt32(c.text, nullptr), c.ok) << c.text;
    }
}

TEST(Text, FormatParagraph) {
    // "aaa bbb" is exactly 7 wide and stays on one line. The indent applies to continuation lines
    // and is not counted in the width: "cc dd" fits 5 after four spaces. A word longer than the
    // width is kept whole, runs of spaces collapse, and a tab does not separate words.
    const struct {
        const char* in;
        size_t width, indent;
        const char* out;
    } cases[] = {
        {"aaa bbb ccc", 7, 2, "aaa bbb\n  ccc"}, {"aa bb cc dd", 5, 4, "aa bb\n    cc dd"},
        {"aaaaaaaaaa b", 5, 0, "aaaaaaaaaa\nb"}, {"  lead   and  trail  ", 79, 0, "lead and trail"},
        {"tab\there", 79, 0, "tab\there"},       {"", 79, 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatParagraph(c.in, c.width, c.indent), c.out) << c.in;
    }
}

TEST(Text, SanitizeAndNumbers) {
    // Characters outside the allowed set are dropped, not replaced, so the letters close up.
    EXPECT_EQ(SanitizeString("a\"b\nc'd<e>f\tg\xff"), "abcdefg");
    EXPECT_EQ(SanitizeString("Az09 .,;_/:?@()"), "Az09 .,;_/:?@()");
    // The minimum is written as a difference because 9223372036854775808 does not fit in long
    // long.
    EXPECT_EQ(i64tostr(-9223372036854775807LL - 1), "-9223372036854775808");
    EXPECT_EQ(itostr(-42), "-42");
    EXPECT_EQ(atoi64("123456789012"), 123456789012LL);
    EXPECT_EQ(atoi64(std::string(" -5x")), -5);
    // Trailing characters are tolerated here, whereas ParseInt32 refuses "12 ".
    EXPECT_EQ(atoi(std::string("77 ")), 77);
}

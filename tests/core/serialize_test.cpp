// CompactSize and the byte stream's end-of-data and bounded-growth rules.

#include "core/serialize.h"

#include <gtest/gtest.h>

#include <ios>
#include <string>
#include <vector>

#include "core/streams.h"
#include "core/utilstrencodings.h"

namespace {

// Pins down the CompactSize length prefix, the little-endian integer layout and the byte-vector
// and string formats by comparing streams with literal hex. Input comes from StreamOf or is
// written into the stream first. Reads that should fail run inside FailureOf, which turns the
// exception into text for StartsWith to compare. Within a test, reads consume one shared stream,
// so their order matters.
CDataStream StreamOf(const char* hex) {
    return CDataStream(ParseHex(hex), SER_NETWORK, PROTOCOL_VERSION);
}

// The message of the std::ios_base::failure a call throws ("" if none).
template <typename F>
std::string FailureOf(F f) {
    // Only std::ios_base::failure is caught; another exception type leaves the helper and fails
    // the test instead of passing as "".
    try {
        f();
    } catch (const std::ios_base::failure& e) {
        EXPECT_EQ(e.code(), std::make_error_code(std::io_errc::stream));
        return e.what();
    }
    return "";
}

bool StartsWith(const std::string& s, const std::string& prefix) {
    // compare() clamps the count to the length of s, so a shorter s compares unequal instead of
    // throwing. A prefix is enough because a standard library may append the error code's text to
    // what().
    return s.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

TEST(CompactSize, WriteTable) {
    // Rows sit on both sides of each width change: 252 is the last one-byte value, 253 the first
    // behind fd, 0x10000 behind fe and 0x100000000 behind ff. The payload is little-endian, so
    // 1344 = 0x0540 becomes fd 40 05.
    const struct {
        uint64_t value;
        const char* hex;
    } cases[] = {
        {0, "00"},
        {252, "fc"},
        {253, "fdfd00"},
        {0xffff, "fdffff"},
        {0x10000, "fe00000100"},
        {0xffffffff, "feffffffff"},
        {0x100000000ULL, "ff0000000001000000"},
        {1344, "fd4005"},
    };
    for (const auto& c : cases) {
        CDataStream ss(SER_NETWORK, PROTOCOL_VERSION);
        WriteCompactSize(ss, c.value);
        EXPECT_EQ(HexStr(ss.begin(), ss.end()), c.hex) << c.value;
        EXPECT_EQ(GetSizeOfCompactSize(c.value), ss.size());
    }
}

TEST(CompactSize, ReadTable) {
    // A size must use its shortest form: fdfc00 spells 252, which fits one byte. 0x02000000 is
    // accepted and 0x02000001 refused. The ffffffffff00000000 row fixes the order of the checks:
    // 0xffffffff is also too large, yet the non-canonical form is reported first.
    const struct {
        const char* hex;
        uint64_t value;     // when accepted
        const char* error;  // prefix of the failure, or nullptr
    } cases[] = {
        {"fc", 252, nullptr},
        {"fdfc00", 0, "non-canonical ReadCompactSize()"},
        {"fdfd00", 253, nullptr},
        {"feffff0000", 0, "non-canonical ReadCompactSize()"},
        {"fe00000002", 0x02000000, nullptr},
        {"fe01000002", 0, "ReadCompactSize(): size too large"},
        {"ff0000000001000000", 0, "ReadCompactSize(): size too large"},
        {"ffffffffff00000000", 0, "non-canonical ReadCompactSize()"},
        {"fdff", 0, "CDataStream::read(): end of data"},
        {"", 0, "CDataStream::read(): end of data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        CDataStream ss = StreamOf(c.hex);
        uint64_t got = 0;
        std::string err = FailureOf([&] { got = ReadCompactSize(ss); });
        if (c.error) {
            EXPECT_TRUE(StartsWith(err, c.error)) << err;
        } else {
            EXPECT_EQ(err, "");
            EXPECT_EQ(got, c.value);
        }
    }
}

TEST(DataStream, ReadingTheLastByteEmptiesTheStream) {
    CDataStream ss = StreamOf("01020304");
    char buf[4];
    ss.read(buf, 1);
    EXPECT_EQ(ss.size(), 3u);
    EXPECT_EQ(HexStr(ss.begin(), ss.end()), "020304");

    // A read of more than remains fails and leaves the stream as it was.
    EXPECT_TRUE(
        StartsWith(FailureOf([&] { ss.read(buf, 4); }), "CDataStream::read(): end of data"));
    // One byte is already consumed, so adding SIZE_MAX to the position would wrap to 0 and look in
    // range.
    EXPECT_TRUE(
        StartsWith(FailureOf([&] { ss.read(buf, SIZE_MAX); }), "CDataStream::read(): end of data"));
    EXPECT_EQ(ss.size(), 3u);

    ss.read(buf, 3);
    EXPECT_TRUE(ss.empty());
    EXPECT_TRUE(
        StartsWith(FailureOf([&] { ss.read(buf, 1); }), "CDataStream::read(): end of data"));
}

TEST(DataStream, IntegersAreLittleEndian) {
    CDataStream ss(SER_NETWORK, PROTOCOL_VERSION);
    ss << int32_t(4) << uint32_t(0x01020304) << uint64_t(0x1122334455667788ULL) << uint8_t(0xab)
       << uint16_t(0x0102);
    // The fields take 4, 4, 8, 1 and 2 bytes with no tags or padding between them, so the reads
    // below must use the same types in the same order.
    EXPECT_EQ(HexStr(ss.begin(), ss.end()), "04000000040302018877665544332211ab0201");
    int32_t a;
    uint32_t b;
    uint64_t c;
    uint8_t d;
    uint16_t e;
    ss >> a >> b >> c >> d >> e;
    EXPECT_EQ(a, 4);
    EXPECT_EQ(b, 0x01020304u);
    EXPECT_EQ(c, 0x1122334455667788ULL);
    EXPECT_EQ(d, 0xab);
    EXPECT_EQ(e, 0x0102);
    EXPECT_TRUE(ss.empty());
}

TEST(ByteVector, RoundTripAndEmpty) {
    CDataStream ss(SER_NETWORK, PROTOCOL_VERSION);
    std::vector<unsigned char> v(300, 0x5a);
    ss << v;
    // 300 is above 252, so the prefix is fd 2c 01: three bytes plus 300.
    EXPECT_EQ(ss.size(), 303u);
    // Starting with other contents shows that reading replaces the vector instead of appending to
    // it.
    std::vector<unsigned char> back{1, 2, 3};
    ss >> back;
    EXPECT_EQ(back, v);

    CDataStream zero = StreamOf("00");
    zero >> back;
    EXPECT_TRUE(back.empty());
}

// A length that lies about the data must not make the reader allocate it all.
TEST(ByteVector, ForgedLengthGrowsAtMostOneChunk) {
    CDataStream ss(SER_NETWORK, PROTOCOL_VERSION);
    // 6000000 is below the 0x02000000 limit, so the prefix itself is accepted and the failure has
    // to come from reading the data.
    WriteCompactSize(ss, 6000000);
    std::vector<char> ten(10, 7);
    ss.write(ten.data(), ten.size());
    std::vector<unsigned char> v;
    std::string err = FailureOf([&] { Unserialize_impl(ss, v); });
    EXPECT_TRUE(StartsWith(err, "CDataStream::read(): end of data")) << err;
    // The vector is enlarged to the first 5000000-byte chunk before the read fails, and it keeps
    // that size afterwards.
    EXPECT_EQ(v.size(), 5000000u);
}

// Strings share the byte vector's format and its bounded growth.
TEST(ByteVector, StringsUseTheSameFormat) {
    CDataStream ss(SER_NETWORK, PROTOCOL_VERSION);
    ss << std::string("abc") << std::string();
    EXPECT_EQ(HexStr(ss.begin(), ss.end()), "0361626300");
    std::string a, b = "old";
    ss >> a >> b;
    EXPECT_EQ(a, "abc");
    EXPECT_EQ(b, "");

    // Both strings have been read back, so the stream is empty and this forged prefix is the next
    // thing read.
    WriteCompactSize(ss, 6000000);
    ss.write("0123456789", 10);
    std::string err = FailureOf([&] { ss >> a; });
    EXPECT_TRUE(StartsWith(err, "CDataStream::read(): end of data")) << err;
    EXPECT_EQ(a.size(), 5000000u);
}

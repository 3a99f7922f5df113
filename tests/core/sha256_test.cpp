// SHA-256 against the FIPS 180-2 examples and hashlib-computed digests, fed
// in every kind of split.

#include "core/sha256.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/core/test_util.h"

namespace {

// Checks CSHA256 against known digests while varying how a message is cut into Write calls. Digest
// runs one message through a new hasher, in a single call when chunk is 0 and in pieces otherwise,
// and returns hex. The later tests drive the hasher directly, to cover reuse after Reset and the
// raw one-block finish of FinalizeNoPadding.
std::string Digest(const std::vector<unsigned char>& msg, size_t chunk) {
    CSHA256 h;
    if (chunk == 0) {
        h.Write(msg.data(), msg.size());
    } else {
        // min() shortens the last piece: 65 bytes in chunks of 63 go in as 63 and 2. An empty
        // message makes no Write call here, and Finalize must still work.
        for (size_t pos = 0; pos < msg.size(); pos += chunk)
            h.Write(msg.data() + pos, std::min(chunk, msg.size() - pos));
    }
    unsigned char out[32];
    h.Finalize(out);
    return Hex(out, 32);
}

std::vector<unsigned char> Bytes(const std::string& s) {
    // The braces pick the iterator-range constructor, since string iterators do not convert to
    // unsigned char.
    return {s.begin(), s.end()};
}

}  // namespace

TEST(Sha256, FipsExamplesInAnySplit) {
    const struct {
        std::vector<unsigned char> msg;
        const char* hex;
    } cases[] = {
        {Bytes("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {Bytes("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {Bytes("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklm"
               "nopqrlmnopqrsmnopqrstnopqrstu"),
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::vector<unsigned char>(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.msg.size());
        // 0: one call; 1: byte by byte; the others cross block boundaries oddly.
        for (size_t chunk : {0, 1, 3, 63, 65, 1000}) {
            SCOPED_TRACE(chunk);
            EXPECT_EQ(Digest(c.msg, chunk), c.hex);
        }
    }
}

// Lengths around the padding boundaries: 55 bytes take one padding byte, 56
// push the length into a new block, 64 take 56.
TEST(Sha256, PaddingBoundaries) {
    // 119 and 120 are 64 + 55 and 64 + 56, so they repeat the one-block boundary after a full
    // block has already been compressed.
    const struct {
        size_t len;
        const char* hex;
    } cases[] = {
        {0, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {55, "e7313d333c272e639f790978283f9eb392e843d0f29b7016828bb1daa4aac70b"},
        {56, "4324d65f3c103567f5589c710bc08f8523f929a9272e3af36fc968e52abc6c27"},
        {63, "81c80242132f230c3bd41b3e63bbcff16107339549214a99614ff26664625055"},
        {64, "39e3d7b6b5d075d37d053ad89b24b41bef4f3c29760c84447cab3f3be1882241"},
        {65, "aacca6ff74fdbb296d165a45cecfa04e5127bc008770fbbdd48006f2d2fae95e"},
        {119, "9ce7368e4daf32341631b492e80359dc9f594b48453cd0dd5bf0b19279cc177e"},
        {120, "7836b787757e95e58b3ca5aec90b1b004e8deba1e50e9675af9cabf1a13a04b5"},
        {1000, "1e9bc38cbf860b9ec31918b065f9b52476c549a782e0e7990bed8ce3868d2371"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.len);
        EXPECT_EQ(Digest(Pattern(c.len), 0), c.hex);
        // 7 does not divide 64: nine writes buffer 63 bytes, and the tenth completes the block
        // with one byte and starts the next with six.
        EXPECT_EQ(Digest(Pattern(c.len), 7), c.hex);
    }
}

TEST(Sha256, ResetGivesDoubleHash) {
    unsigned char first[32], viaReset[32], viaFresh[32];
    CSHA256 h;
    h.Write(reinterpret_cast<const unsigned char*>("abc"), 3).Finalize(first);
    // Reset must discard everything left from the first message, or this digest would differ from
    // the fresh hasher's. Both are SHA-256 applied twice to "abc".
    h.Reset().Write(first, 32).Finalize(viaReset);
    CSHA256().Write(first, 32).Finalize(viaFresh);
    EXPECT_EQ(Hex(viaReset, 32), Hex(viaFresh, 32));
    // The literal catches an error that both paths would share.
    EXPECT_EQ(Hex(viaReset, 32),
              "4f8b42c22dd3729b519ba6f68d2da7cc5b2d606d05daed5ad5128cc03e6c6358");
}

TEST(Sha256, FinalizeNoPaddingNeedsExactlyOneBlock) {
    // One compression of the 64 bytes "abc"+padding+length is SHA-256("abc").
    unsigned char block[64] = {'a', 'b', 'c', 0x80};
    // Bytes 56 to 63 hold the message length in bits, big-endian: 3 * 8 = 24 fits in the last one.
    // The initializer has zeroed the rest.
    block[63] = 24;
    unsigned char out[32];
    CSHA256 h;
    h.Write(block, 64);
    h.FinalizeNoPadding(out, true);
    EXPECT_EQ(Hex(out, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    for (size_t len : {63, 65}) {
        CSHA256 g;
        // The temporary vector lives until the end of this statement, so its pointer stays valid
        // during Write.
        g.Write(Pattern(len).data(), len);
        EXPECT_THROW(
            {
                try {
                    // The inner handler checks the message and rethrows, so that EXPECT_THROW
                    // still sees the type.
                    g.FinalizeNoPadding(out, true);
                } catch (const std::length_error& e) {
                    EXPECT_STREQ(e.what(), "SHA256Compress should be invoked with a 512-bit block");
                    throw;
                }
            },
            std::length_error);
        // With false the same 63 or 65 bytes are accepted, on the very object that has just
        // thrown. Only the absence of an exception is checked, not the digest.
        EXPECT_NO_THROW(g.FinalizeNoPadding(out, false));
    }
}

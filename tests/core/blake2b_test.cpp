// BLAKE2b against published vectors and Python's hashlib.blake2b (expected
// values generated with hashlib and pasted here), plus the buffering rule the
// solvers depend on.

#include "core/blake2b.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/blake2b_compress.h"
#include "core/utilstrencodings.h"
#include "solvers/equihash_input.h"
#include "tests/core/test_util.h"

namespace {

struct LenDigest {
    size_t len;
    const char* hex;
};

std::string OneShot(const std::vector<unsigned char>& msg, uint8_t outlen,
                    const std::vector<unsigned char>& key = {}) {
    std::vector<uint8_t> out(outlen);
    static const uint8_t empty = 0;
    EXPECT_EQ(0, blake2b(out.data(), msg.empty() ? &empty : msg.data(),
                         key.empty() ? nullptr : key.data(), outlen, msg.size(),
                         static_cast<uint8_t>(key.size())));
    return Hex(out.data(), out.size());
}

std::string Chunked(const std::vector<unsigned char>& msg, uint8_t outlen, size_t chunk) {
    blake2b_state S;
    EXPECT_EQ(0, blake2b_init(&S, outlen));
    for (size_t pos = 0; pos < msg.size(); pos += chunk)
        blake2b_update(&S, msg.data() + pos, std::min(chunk, msg.size() - pos));
    std::vector<uint8_t> out(outlen);
    EXPECT_EQ(0, blake2b_final(&S, out.data(), outlen));
    return Hex(out.data(), out.size());
}

// The state the solvers take after the 140-byte input: header prefix, then nonce.
blake2b_state EquihashState(const unsigned char* input140) {
    const char* input = reinterpret_cast<const char*>(input140);
    blake2b_state S;
    equihash_input_state(&S, input, 108, input + 108, 32);
    return S;
}

std::string LeafDigest(blake2b_state base, uint32_t index) {
    uint8_t le[4] = {static_cast<uint8_t>(index), static_cast<uint8_t>(index >> 8),
                     static_cast<uint8_t>(index >> 16), static_cast<uint8_t>(index >> 24)};
    blake2b_update(&base, le, 4);
    uint8_t out[50];
    EXPECT_EQ(0, blake2b_final(&base, out, 50));
    return Hex(out, 50);
}

}  // namespace

TEST(Blake2b, Rfc7693AppendixA) {
    const std::vector<unsigned char> abc = {'a', 'b', 'c'};
    EXPECT_EQ(OneShot(abc, 64),
              "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d1"
              "7d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923");
}

// Every length, including those past 65535 bytes where a 16-bit byte counter
// would wrap, gives the standard digest whatever the split into updates.
TEST(Blake2b, MatchesHashlibForAllLengthsAndSplits) {
    const LenDigest cases[] = {
        {0,
         "786a02f742015903c6c6fd852552d272912f4740e15847618a86e217f71f5419d25e1031afee5853138964449"
         "34eb04b903a685b1448b755d56f701afe9be2ce"},
        {1,
         "4fe4da61bcc756071b226843361d74944c72245d23e8245ea678c13fdcd7fe2ae529cf999ad99cc24f7a73416"
         "a18ba53e76c0afef83b16a568b12fbfc1a2674d"},
        {3,
         "76ce7e90c577d436a65b691e51f0a1ad536130d70a18df3bf5368551327258b6f706f4a47c45f2d0d8147cfbb"
         "5623077e798247972e4f9338603a13abc05a4db"},
        {111,
         "4a2d61debfb29cecd41c05bfb98b1ec0198a0673118eb2c6eeb9a09c7be6707bda4304e2c617790477dce166e"
         "510ef0b834e4fa60479f9ac85df28f9bf36a14d"},
        {127,
         "71546bbf9110ad184cc60f2eb120fcfd9b4dbbca7a7f1270045b8a23a6a4f4330f65c1f030dd2f5fabc6c5761"
         "7242c37cf427bd90407fac5b9deffd3ae888c39"},
        {128,
         "2d9e329f42afa3601d646692b81c13e87fcaff5bf15972e9813d7373cb6d181f9599f4d513d4af4fd6ebd3749"
         "7aceb29aba5ee23ed764d8510b552bd088814fb"},
        {129,
         "47889df9eb4d717afc5019df5c6a83df00a0b8677395e078cd5778ace0f338a618e68b7d9afb065d9e6a01ccd"
         "31d109447e7fae771c3ee3e105709194122ba2b"},
        {140,
         "09ab2b665bbc9c5ff99748aa1cfa4e31d68d52a51bd73037aa5381623082ffbed16da0447a37df2bb53fbb04e"
         "10a683200381c977c4070586e3580c481629901"},
        {144,
         "92a4832973210e528402dfb936c0a2a11a7fb88c47a5ec247ae8db0ac78e0933f50011ceb91d7d2806b585113"
         "b314e2794fe26e03d95870912a96c8602ff24b8"},
        {255,
         "1a5199ac66a00e8a87ad1c7fbad30b33137dd8312bf6d98602dacf8f40ea2cb623a7fbc63e5a6bfa434d337ae"
         "7da5ca1a52502a215a3fe0297a151be85d88789"},
        {256,
         "91019c558584980249ca43eceed27e19f1c3c24161b93eed1eee2a6a774f60bf8a81b43750870bee1698feac9"
         "c5336ae4d5c842e7ead159bf3916387e8ded9ae"},
        {257,
         "9f1975efca45e7b74b020975d4d2c22802906ed8bfefca51ac497bd23147fc8f303890d8e5471ab6caaa02362"
         "e831a9e8d3435279912ccd4842c7806b096c348"},
        {1000,
         "4bdd2c9cf31d797a81d245c989ffb7515143ca345c66f73087dd5c58bf642bf083ba16894eab79e3b08d51264"
         "04d833e7510271b50be36a7b7cbbb46f5c89fac"},
        {65535,
         "99aaa11d4e1f249441ffa1f74b5f6ad19e9337ddc49fb45b13e587b79c6bbc6b7631b55259567bf921ce73b61"
         "8b4283cf95b3cb322515864db43831de8855f87"},
        {65536,
         "7349b3e4d178f4fd096bb3b64b9288bea3230752987111544c5d809a2acbf07b2a8f11a5b129bc9116110d5e2"
         "bd98ef4d78456056c18ea70ae3b2a7bb6e856c0"},
        {65537,
         "3bb57d0ae9212912f9847bff6fa3f838ba6ba1ff776463ed0159df618dee457a81f939f8d27c9758bddf60c88"
         "f3990ebb581d9917cc258c71ca90570f1fc2da1"},
        {200000,
         "791f6256e29ba28ad093e1e200f445ece7f5c646a40cabda6d80cd8fb92a4434a00deea1b3f9f82ce45115362"
         "3a7e615bf262555c9fdc7897087b4263d23dfa4"},
    };
    for (const auto& c : cases) {
        auto msg = Pattern(c.len);
        SCOPED_TRACE(c.len);
        EXPECT_EQ(OneShot(msg, 64), c.hex);
        for (size_t chunk : {1, 13, 127, 128, 129, 4096}) {
            if (c.len > 70000 && chunk < 128) continue;  // keep the suite fast
            SCOPED_TRACE(chunk);
            EXPECT_EQ(Chunked(msg, 64, chunk), c.hex);
        }
    }
}

TEST(Blake2b, KeyedMatchesHashlib) {
    auto key = Pattern(64);
    std::vector<unsigned char> rkey(key.rbegin(), key.rend());
    const LenDigest cases[] = {
        {0, "90dca4daee0b4d7188c1320d75d5cfd000abf4d677e3fa9e01400683ad7434e2"},
        {1, "09b59da0b238ad889e8e0d699bba2b387650da0327e305f002fcc0fcf5f62a21"},
        {128, "63312839a61058c79810a0ac0b5041cb132a782fa193bf17d12b9c0db1a3485f"},
        {129, "78fc41024e1b3627f7fa2b4091d81e900fcd8c23d4e4206dd3f509c2c5aa0a99"},
        {300, "70835092fa5ff704316694ffbaf88214c15ebf2212ef3e8ff0b9e2ea114dec2d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.len);
        EXPECT_EQ(OneShot(Pattern(c.len), 32, rkey), c.hex);
    }
    EXPECT_EQ(OneShot({'a', 'b', 'c'}, 64, {1}),
              "bae9be5ca6a1637671d9ad70184a070bc4bbd671c77c87deb1aaa35fda01ddf03a7d98b9dc8e6e9d2307"
              "35370dd9ab07ceb980fb6cc50ecaf9e237602d4fb0d7");
}

// Salt, personalisation and every tree field reach the chaining words.
TEST(Blake2b, FullParameterBlockMatchesHashlib) {
    blake2b_param P;
    std::memset(&P, 0, sizeof(P));
    P.digest_length = 40;
    P.fanout = 2;
    P.depth = 3;
    P.leaf_length = 0x01020304;
    P.node_offset = 0x0506070809ULL;
    P.node_depth = 7;
    P.inner_length = 33;
    for (int i = 0; i < 16; i++) {
        P.salt[i] = static_cast<uint8_t>(i);
        P.personal[i] = static_cast<uint8_t>(16 + i);
    }
    blake2b_state S;
    ASSERT_EQ(0, blake2b_init_param(&S, &P));
    auto msg = Pattern(200);
    blake2b_update(&S, msg.data(), msg.size());
    uint8_t out[40];
    ASSERT_EQ(0, blake2b_final(&S, out, 40));
    EXPECT_EQ(Hex(out, 40),
              "8242e0852462b1cfb801368a9852f158629a18ce245f14c99df4ade5429fad0a0fd10af78584b255");
}

TEST(Blake2b, EquihashParameterBlock) {
    blake2b_param P;
    blake2b_equihash_param(&P, 200, 9);
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&P);
    EXPECT_EQ(Hex(raw, 4), "32000101");
    EXPECT_EQ(Hex(raw + 4, 44), std::string(88, '0'));
    EXPECT_EQ(Hex(raw + 48, 16), "5a63617368506f57c800000009000000");

    // The initial chaining words that the AVX solver carries in its tables.
    blake2b_state S;
    blake2b_init_param(&S, &P);
    EXPECT_EQ(S.h[0], 0x6A09E667F2BDC93AULL);
    for (int i = 1; i <= 5; i++) EXPECT_EQ(S.h[i], blake2b_IV[i]);
    EXPECT_EQ(S.h[6], 0x48EC89C38820DE31ULL);
    EXPECT_EQ(S.h[7], 0x5BE0CD10137E21B1ULL);
}

// The state after the 140-byte Equihash input is what the GPU and portable
// solvers start from: one compression of bytes 0..127, 12 bytes buffered.
TEST(Blake2b, EquihashInputStateAndLeafDigests) {
    auto headers = LoadMainnetHeaders();
    ASSERT_FALSE(headers.empty());
    const unsigned char* input = headers[0].bytes.data();  // genesis

    blake2b_state S = EquihashState(input);
    EXPECT_EQ(S.counter, 128u);
    EXPECT_EQ(S.buflen, 12);
    EXPECT_EQ(S.lastblock, 0);
    EXPECT_EQ(0, std::memcmp(S.buf, input + 128, 12));

    blake2b_param P;
    blake2b_equihash_param(&P, 200, 9);
    blake2b_state fresh;
    blake2b_init_param(&fresh, &P);
    uint64_t h[8];
    std::memcpy(h, fresh.h, sizeof(h));
    blake2b_compress_ref(h, input, 128, 0, 0);
    EXPECT_EQ(0, std::memcmp(h, S.h, sizeof(h)));
    // The chaining words are the first 64 bytes of the record (the GPU copy).
    EXPECT_EQ(0, std::memcmp(&S, h, 64));

    const struct {
        uint32_t index;
        const char* hex;
    } leaves[] = {
        {0x0,
         "cbc22ce0c7c2f25ecadf6001322bac47afdf2e9327cea58fcf34ecee0c1470bb3e6a24b7c0d6332115561b31b"
         "e7c2a4f31ce"},
        {0x1,
         "9f8ae65b0d262853ad66faad609c63b82d152dffd896eadfd22e2f900602b42c568253b10379bd6996f3936b4"
         "35fea1b73a0"},
        {0x2,
         "570d1853c16370b57d033153cb7821bb194f7684488152268c9365ea8a85af79230ae4b10332853c53dc74aef"
         "f31fa1258d2"},
        {0x12345,
         "8a21e49a0317eff785bc92ea69b07457dd84a776d8212113acba2ce97e22912be2a9dde114377f2601f45b637"
         "1ce891e1077"},
        {0xfffff,
         "8cc40653c7c011c39967e491391cc7073780a7dd511a4254b090206312dde85e95f31e13f55deb947e0a24228"
         "c53486a5c87"},
    };
    for (const auto& c : leaves) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(LeafDigest(S, c.index), c.hex);
    }

    auto pat = Pattern(140);
    EXPECT_EQ(LeafDigest(EquihashState(pat.data()), 7),
              "cdd07d8f2a5fe1cc33e1620c2f6382c7ea329611d4b7d1aab392ac18e5601f85ad21d7b8b2aa0ced3ef3"
              "0580f5dccc198ea0");
}

TEST(Blake2b, FullBufferIsCompressedOnlyWhenMoreInputFollows) {
    blake2b_state S, before;
    blake2b_init(&S, 64);
    auto msg = Pattern(300);

    before = S;
    blake2b_update(&S, msg.data(), 0);
    EXPECT_EQ(0, std::memcmp(&S, &before, sizeof(S)));

    blake2b_update(&S, msg.data(), 128);
    EXPECT_EQ(S.counter, 0u);
    EXPECT_EQ(S.buflen, 128);
    EXPECT_EQ(0, std::memcmp(S.h, before.h, sizeof(S.h)));

    blake2b_update(&S, msg.data() + 128, 1);
    EXPECT_EQ(S.counter, 128u);
    EXPECT_EQ(S.buflen, 1);
    EXPECT_NE(0, std::memcmp(S.h, before.h, sizeof(S.h)));

    blake2b_state T;
    blake2b_init(&T, 64);
    blake2b_update(&T, msg.data(), 129);
    EXPECT_EQ(T.counter, 128u);
    EXPECT_EQ(T.buflen, 1);
    EXPECT_EQ(0, std::memcmp(S.h, T.h, sizeof(S.h)));
}

TEST(Blake2b, RejectedArgumentsLeaveStateUntouched) {
    blake2b_state S;
    blake2b_init(&S, 64);
    auto msg = Pattern(10);
    blake2b_update(&S, msg.data(), msg.size());
    const blake2b_state before = S;
    uint8_t out[65];
    std::memset(out, 0xaa, sizeof(out));

    EXPECT_EQ(-1, blake2b_final(&S, out, 65));
    EXPECT_EQ(0, std::memcmp(&S, &before, sizeof(S)));
    EXPECT_EQ(-1, blake2b_init(&S, 0));
    EXPECT_EQ(-1, blake2b_init(&S, 65));
    const uint8_t key[65] = {1};
    EXPECT_EQ(-1, blake2b_init_key(&S, 32, key, 0));
    EXPECT_EQ(-1, blake2b_init_key(&S, 32, key, 65));
    EXPECT_EQ(-1, blake2b_init_key(&S, 0, key, 16));
    EXPECT_EQ(-1, blake2b_init_key(&S, 32, nullptr, 16));
    EXPECT_EQ(0, std::memcmp(&S, &before, sizeof(S)));

    EXPECT_EQ(0, blake2b_final(&S, out, 0));
    EXPECT_EQ(out[0], 0xaa);
    // Nothing to write: no output needed (the undefined-behaviour sanitizer
    // build catches a copy to it).
    EXPECT_EQ(0, blake2b_final(&S, nullptr, 0));
    EXPECT_EQ(S.lastblock, 0);

    EXPECT_EQ(-1, blake2b(out, nullptr, nullptr, 64, 0, 0));
    EXPECT_EQ(-1, blake2b(nullptr, msg.data(), nullptr, 64, msg.size(), 0));
    EXPECT_EQ(-1, blake2b(out, msg.data(), nullptr, 0, msg.size(), 0));
    EXPECT_EQ(-1, blake2b(out, msg.data(), key, 64, msg.size(), 65));

    // A key pointer with key length 0 hashes unkeyed.
    uint8_t a[64], b[64];
    ASSERT_EQ(0, blake2b(a, msg.data(), key, 64, msg.size(), 0));
    ASSERT_EQ(0, blake2b(b, msg.data(), nullptr, 64, msg.size(), 0));
    EXPECT_EQ(0, std::memcmp(a, b, 64));
}

// Argon2's H' (RFC 9106 section 3.3), expected values from a Python H' over
// hashlib.blake2b.
TEST(Blake2b, LongMatchesArgon2HPrime) {
    const LenDigest cases[] = {
        {1, "47"},
        {32, "2f46c5a8a7515359424239f70d15b7659b8fae71f0f98e1478aabd348219dcdd"},
        {64,
         "2483c0c92053564c1d42692351d7070369865042b3c74185bce5378e93b560c45ed7ce6edee1ae1e4d9a85735"
         "550073643063c7580813dbcb76d76a9c3c02a3e"},
        {65,
         "00586a1c8ffeb84c157c1287ea66883bf1e6f665c3310ab2326cdbc08d22590547b4192a2b3382dbe61931f8c"
         "8f837cb101a9ccfbedc9f08e9086ffcb692a5ff7f"},
        {100,
         "f2e26a83f70b2c30fc643bf38be6a24a83134d440e7e3339592955253a47720612646cda41771cf1c7e2e4afb"
         "cc461cc3b662e3bcd85a22c0157b1e506d6a93651966312b38b1753a2f6d096cfbef5176f8448337436885318"
         "39999cf7d7e86652612e5b"},
        {128,
         "7769d207de553e7006d3969cd18626671b8ffc4543fe5646c20099bed3fa09c2852a7ea4b7057cd53ca0970bd"
         "6789c8cef386bde45611dd26f6418c21a2c8ed84a899d32c72511281f5ce719c921bf1f13a8a7084f6c7af5e5"
         "6ef25b04a6aaabbef8cd44befd990d39817b9658ba06f301075fc139563df0e79c1f1fad0b236f"},
        {129,
         "4052e1f40c3aea9fc207d26d45b2bf943b70868d8cfc30c718e8ca5d8b702ff28ace7d255423237da4cce5968"
         "c77ed1c85ace6df55d0b1e2566c315c0245a4fa88d7924c82e931574f3d9d65c6ba35511439120a7192a60fde"
         "17d862ababc22ac5e90816dd09eda83450805aada58539ed667cc1050b16ee428b7f950448f107ce"},
        {1024,
         "f1a5db8d7ca713c3d8a0b39c5329ebed36ccff1475b96830ce41ebfbc6dd1dcf7b86e9854a0538350622f3f8d"
         "5098985600c4b6f7ef11e0c255b57a0acf958352f06f6039843ccabf5809ddd6feb0183cb3ac5731fc96c8ff6"
         "2c735c62906aa9c5927d1ad7ee1e4d5555f81da9cf2a910a52e8e86db99b62e85c81dc7834742b00f709b7085"
         "2c718d022f341406ec705b8356527917daa66f6f8179d6799599013b9e53b0b0d3130b3bddfe1dce5a5d8a623"
         "68b8ffec1c0ca76882c45335708a440168f0d4815b2a93c5e3613b7d686050a1b374615b682d5ab936ad7cb8a"
         "56675161188b7e8ea94fb7fa326355b5d441978c0ed9e8a3b25b99b4a5fa7a74ae93d2fd2ee8cfb7c8f8b5929"
         "7e2cc8a74c11861e01be5d3080c78f23b6ad5795c2c356c88307618aeab1025856b41d2d013ea9f5cd64abcaa"
         "d05b2faa2b39cbc7a39a6f960a97db12824c2d9c3eb2e3e66c285ad8412536acde729ca6a11710638827d9bdd"
         "108cff5a4027c12104990bee49a2faa597c2466be69cd6390e614b08c476a32ffdcabbe331b4bafd23e8c81eb"
         "5fadae4bab73357200d244e543904476ff30af7a90e0a62581d9148ffbcebc4d413934c1195e8b4c2749e192c"
         "5d9b3a47ee67862b71265557294c7c69dd6b2e66d46c79901967ad7cbd0f6fc0f191de7e6222da0474c0d312d"
         "11ee30582370a9fc5aad6c1b154e6b18cf0a63ea8c7d4af4cd4995f847506f4e27bdd0def2017a1b400f85d21"
         "533924284dda8b533bcb8008d94be622eb8602ed6cba6b98ea479782241251a5e0e8b636c7abc96e7b9ee6b6a"
         "a1d9b3c36abeba6d9e6194b379b5c581753de2ace3c4372a029233353c15d1a8c99d1303cfc745e374a88a5ac"
         "0981b1544e9b0676391b95189659dde1330f961d5aba2b85dbe75b235e0433a69e6abd1ea2ea66cb0bafc8315"
         "00f486db078b653e052d3969613fe63ed83e3c948034a5ed67ea901d247c4642d960501c6f33675d0b7c8ac05"
         "f4dcea21f9adf026a6540675b25fc7b83bfc5de7f5454195b6302e10c31cfcaeb1bf330d8194b51f4809055e7"
         "79c1db709420dd486a4c44e17122aefa0d5088ec6752fcc56488898db956b405c0a6200f8b8870435f8184526"
         "c331b0aaa27da382e8bd21982d95f305868a540caed8703c730431b543cd7ac888ccb3d4d623f0a3c003c8c51"
         "fcd503c32410d77a9f06211cf1a1e7b6e114374aae5f2b5a2b19b2f44e8466c6150b46b887ea36349d9b3e19a"
         "591edbd8d75776b75f737acd9388d46450e764b01bcb8b3d403cbdeed852647023aa69ea3da1249a9b7962e4b"
         "accd2cfb69bfdd499c0a59dc2155afefd0a9250229c9bbdc28e064e203f6cc4f5d254525c696aae6dad75c7d0"
         "dbfd1fbf1691ebf46c7914f09d4bf1b8650976842feeb16873d576f6c5e57e697b90bc168ed957fc7c13b1a46"
         "3"},
    };
    auto in = Pattern(50);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.len);
        std::vector<uint8_t> out(c.len + 1, 0xcc);
        ASSERT_EQ(0, blake2b_long(out.data(), in.data(), static_cast<uint32_t>(c.len), in.size()));
        EXPECT_EQ(Hex(out.data(), c.len), c.hex);
        EXPECT_EQ(out[c.len], 0xcc);  // nothing written past the end
    }
    uint8_t guard = 0xcc;
    EXPECT_EQ(0, blake2b_long(&guard, in.data(), 0, in.size()));
    EXPECT_EQ(guard, 0xcc);
}

// The vector compression and the portable one agree on every input, so a
// processor without SSE4.1 gets the same digests.
TEST(Blake2b, VectorAndScalarCompressionAgree) {
    if (!blake2b_have_sse41()) GTEST_SKIP() << "no SSE4.1 on this processor";
    std::mt19937_64 rng(42);
    for (int iter = 0; iter < 200; iter++) {
        uint64_t h1[8], h2[8];
        uint8_t block[128];
        for (auto& w : h1) w = rng();
        std::memcpy(h2, h1, sizeof(h1));
        for (auto& b : block) b = static_cast<uint8_t>(rng());
        uint64_t t0 = rng(), t1 = iter % 3 ? 0 : rng();
        uint64_t f0 = iter % 2 ? ~0ULL : 0;
        blake2b_compress_ref(h1, block, t0, t1, f0);
        blake2b_compress_sse41(h2, block, t0, t1, f0);
        ASSERT_EQ(0, std::memcmp(h1, h2, sizeof(h1))) << "iteration " << iter;
    }
}

// The header's layout and hash on real mainnet blocks, the merkle operations,
// the block's text form and the fee rate.

#include "core/block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/amount.h"
#include "core/hash.h"
#include "core/streams.h"
#include "core/utilstrencodings.h"
#include "tests/core/test_util.h"

namespace {

std::vector<unsigned char> Serialized(const CBlockHeader& h) {
    CDataStream ss(SER_NETWORK, PROTOCOL_VERSION);
    ss << h;
    return {ss.begin(), ss.end()};
}

uint256 H(const char* hex) {
    return uint256S(hex);
}

CBlock BlockWith(const std::vector<uint256>& txids) {
    CBlock b;
    for (const auto& id : txids) b.vtx.emplace_back(id);
    return b;
}

}  // namespace

// Reading and re-writing real headers gives the same bytes, and GetHash is the
// double SHA-256 that block explorers show (byte-reversed).
TEST(BlockHeader, MainnetHeadersRoundTripAndHash) {
    auto headers = LoadMainnetHeaders();
    ASSERT_EQ(headers.size(), 3u);
    for (const auto& m : headers) {
        SCOPED_TRACE(m.hash);
        ASSERT_EQ(m.bytes.size(), 1487u);
        CDataStream ss(m.bytes, SER_NETWORK, PROTOCOL_VERSION);
        CBlockHeader h;
        ss >> h;
        EXPECT_TRUE(ss.empty());
        EXPECT_EQ(h.nVersion, 4);
        EXPECT_EQ(h.nSolution.size(), 1344u);
        EXPECT_EQ(Serialized(h), m.bytes);
        EXPECT_EQ(h.GetHash().GetHex(), m.hash);
        // Independently: SHA-256 twice over the raw bytes.
        EXPECT_EQ(Hash(m.bytes.begin(), m.bytes.end()).GetHex(), m.hash);

        // The prefix writer gives exactly bytes 0..107.
        CDataStream prefix(SER_NETWORK, PROTOCOL_VERSION);
        h.SerializePrefix(prefix);
        ASSERT_EQ(prefix.size(), CBlockHeader::HEADER_PREFIX_SIZE);
        EXPECT_TRUE(
            std::equal(prefix.begin(), prefix.end(), m.bytes.begin(),
                       [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; }));
    }
}

TEST(BlockHeader, LayoutOfNewAndFilledHeaders) {
    CBlockHeader h;
    auto empty = Serialized(h);
    ASSERT_EQ(empty.size(), 141u);
    EXPECT_EQ(HexStr(empty.begin(), empty.begin() + 4), "04000000");
    EXPECT_EQ(empty.back(), 0x00);
    uint256 emptyHash = h.GetHash();

    h.nSolution.assign(1344, 0x11);
    auto full = Serialized(h);
    ASSERT_EQ(full.size(), 1487u);
    EXPECT_EQ(HexStr(full.begin() + 140, full.begin() + 143), "fd4005");
    EXPECT_NE(h.GetHash(), emptyHash);
    // The solution never enters the Equihash input (bytes 0..139).
    EXPECT_TRUE(std::equal(empty.begin(), empty.begin() + 140, full.begin()));

    h.nTime = 0x01020304;
    h.nNonce.SetHex("ff");
    auto changed = Serialized(h);
    EXPECT_EQ(HexStr(changed.begin() + 100, changed.begin() + 104), "04030201");
    EXPECT_EQ(changed[108], 0xff);
}

TEST(BlockHeader, ShortStreamFails) {
    auto headers = LoadMainnetHeaders();
    ASSERT_FALSE(headers.empty());
    std::vector<unsigned char> cut(headers[0].bytes.begin(), headers[0].bytes.end() - 1);
    CDataStream ss(cut, SER_NETWORK, PROTOCOL_VERSION);
    CBlockHeader h;
    EXPECT_THROW(ss >> h, std::ios_base::failure);
}

TEST(Merkle, BuildTree) {
    const uint256 a = H("aa"), b = H("bb"), c = H("cc");
    bool mutated = true;

    CBlock none;
    EXPECT_EQ(none.BuildMerkleTree(&mutated), uint256());
    EXPECT_TRUE(none.vMerkleTree.empty());
    EXPECT_FALSE(mutated);

    EXPECT_EQ(BlockWith({a}).BuildMerkleTree(), a);

    // Three leaves: the third is paired with itself, which is not a mutation.
    CBlock three = BlockWith({a, b, c});
    uint256 ab = Hash(a.begin(), a.end(), b.begin(), b.end());
    uint256 cc = Hash(c.begin(), c.end(), c.begin(), c.end());
    uint256 root = Hash(ab.begin(), ab.end(), cc.begin(), cc.end());
    EXPECT_EQ(three.BuildMerkleTree(&mutated), root);
    EXPECT_FALSE(mutated);
    EXPECT_EQ(three.vMerkleTree.size(), 6u);

    // Duplicating the last leaf gives the same root, and is reported.
    CBlock four = BlockWith({a, b, c, c});
    EXPECT_EQ(four.BuildMerkleTree(&mutated), root);
    EXPECT_TRUE(mutated);
}

TEST(Merkle, BranchesLeadBackToTheRoot) {
    EXPECT_TRUE(BlockWith({H("01")}).GetMerkleBranch(0).empty());
    CBlock two = BlockWith({H("01"), H("02")});
    EXPECT_EQ(two.GetMerkleBranch(0), std::vector<uint256>{H("02")});

    std::vector<uint256> ids;
    for (int i = 1; i <= 7; i++) ids.push_back(H(std::to_string(i).c_str()));
    CBlock seven = BlockWith(ids);
    uint256 root = seven.BuildMerkleTree();
    for (int i = 0; i < 7; i++) {
        EXPECT_EQ(CBlock::CheckMerkleBranch(ids[i], seven.GetMerkleBranch(i), i), root) << i;
    }
    EXPECT_EQ(CBlock::CheckMerkleBranch(ids[0], seven.GetMerkleBranch(0), -1), uint256());
    EXPECT_EQ(CBlock::CheckMerkleBranch(ids[3], {}, 3), ids[3]);
    EXPECT_THROW(seven.GetMerkleBranch(-2), std::invalid_argument);
}

TEST(Block, ToStringOfTheBenchmarkBlock) {
    CBlock b;
    std::string zero(64, '0');
    std::string expected = "CBlock(hash=" + b.GetHash().ToString() +
                           ", ver=4, hashPrevBlock=" + zero + ", hashMerkleRoot=" + zero +
                           ", hashReserved=" + zero + ", nTime=0, nBits=00000000, nNonce=" + zero +
                           ", vtx=0)\n  vMerkleTree: \n";
    EXPECT_EQ(b.ToString(), expected);

    CBlock one = BlockWith({H("ab")});
    one.nBits = 0x1d00ffff;
    one.BuildMerkleTree();
    std::string s = one.ToString();
    EXPECT_NE(s.find("nBits=1d00ffff"), std::string::npos);
    EXPECT_NE(s.find("vtx=1)\n  vMerkleTree:  " + H("ab").ToString() + "\n"), std::string::npos);
}

TEST(FeeRate, Arithmetic) {
    EXPECT_EQ(CFeeRate(1000, 250).GetFeePerK(), 4000);
    EXPECT_EQ(CFeeRate(1000, 0).GetFeePerK(), 0);
    EXPECT_EQ(CFeeRate(5).GetFee(100), 5);  // never rounded down to nothing
    EXPECT_EQ(CFeeRate(0).GetFee(100), 0);
    EXPECT_EQ(CFeeRate(4000).GetFee(250), 1000);
    EXPECT_EQ(CFeeRate(150000000).ToString(), "1.50000000 BTC/kB");
    EXPECT_EQ(CFeeRate(12).ToString(), "0.00000012 BTC/kB");
}

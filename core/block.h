#ifndef MORAINE_CORE_BLOCK_H
#define MORAINE_CORE_BLOCK_H

#include <cstdint>
#include <string>
#include <vector>

#include "core/serialize.h"
#include "core/uint256.h"

// The Zcash block header. Serialized little-endian in field order; the first
// HEADER_PREFIX_SIZE bytes (nVersion..nBits) followed by the nonce are the
// 140-byte Equihash input; the solution enters only the header hash.
class CBlockHeader {
  public:
    // Bytes of nVersion through nBits.
    static constexpr size_t HEADER_PREFIX_SIZE = 4 + 32 + 32 + 32 + 4 + 4;
    static constexpr int32_t CURRENT_VERSION = 4;

    int32_t nVersion;
    uint256 hashPrevBlock;
    uint256 hashMerkleRoot;
    uint256 hashReserved;
    uint32_t nTime;
    uint32_t nBits;
    uint256 nNonce;
    std::vector<unsigned char> nSolution;

    CBlockHeader() { SetNull(); }

    ADD_SERIALIZE_METHODS

    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action) {
        READWRITE(nVersion);
        READWRITE(hashPrevBlock);
        READWRITE(hashMerkleRoot);
        READWRITE(hashReserved);
        READWRITE(nTime);
        READWRITE(nBits);
        READWRITE(nNonce);
        READWRITE(nSolution);
    }

    void SetNull() {
        nVersion = CURRENT_VERSION;
        hashPrevBlock.SetNull();
        hashMerkleRoot.SetNull();
        hashReserved.SetNull();
        nTime = 0;
        nBits = 0;
        nNonce.SetNull();
        nSolution.clear();
    }
    bool IsNull() const { return nBits == 0; }

    // Double SHA-256 of the whole serialization, solution included.
    uint256 GetHash() const;

    // Writes nVersion through nBits: the 108-byte header prefix.
    template <typename Stream>
    void SerializePrefix(Stream& s) const {
        ::Serialize(s, nVersion);
        ::Serialize(s, hashPrevBlock);
        ::Serialize(s, hashMerkleRoot);
        ::Serialize(s, hashReserved);
        ::Serialize(s, nTime);
        ::Serialize(s, nBits);
    }
};

// The element type of CBlock::vtx. The miner never creates transactions; all a
// block needs of one is its hash.
class CTransaction {
  public:
    uint256 hash;  // first member: the transaction's own hash

    CTransaction() {}
    explicit CTransaction(const uint256& h) : hash(h) {}

    const uint256& GetHash() const { return hash; }
};

class CBlock : public CBlockHeader {
  public:
    std::vector<CTransaction> vtx;
    // Cache refilled by BuildMerkleTree, also on a const block.
    mutable std::vector<uint256> vMerkleTree;

    CBlock() { SetNull(); }
    CBlock(const CBlockHeader& header) {
        SetNull();
        *static_cast<CBlockHeader*>(this) = header;
    }

    void SetNull() {
        CBlockHeader::SetNull();
        vtx.clear();
        vMerkleTree.clear();
    }

    CBlockHeader GetBlockHeader() const { return *this; }

    // Builds vMerkleTree and returns the root (zero for no transactions).
    // *mutated is set when two equal last entries of an even level were paired,
    // the known ambiguity of this tree form.
    uint256 BuildMerkleTree(bool* mutated = nullptr) const;
    // Sibling hashes from leaf nIndex to the root. nIndex must not be negative
    // (std::invalid_argument otherwise).
    std::vector<uint256> GetMerkleBranch(int nIndex) const;
    // The root implied by a leaf hash, its branch and its index; zero for index -1.
    static uint256 CheckMerkleBranch(uint256 hash, const std::vector<uint256>& vMerkleBranch,
                                     int nIndex);
    std::string ToString() const;
};

#endif

#include "core/block.h"

#include <fmt/printf.h>

#include <algorithm>
#include <stdexcept>

#include "core/hash.h"

uint256 CBlockHeader::GetHash() const {
    return SerializeHash(*this, SER_GETHASH, PROTOCOL_VERSION);
}

namespace {
uint256 PairHash(const uint256& left, const uint256& right) {
    return Hash(left.begin(), left.end(), right.begin(), right.end());
}
}  // namespace

uint256 CBlock::BuildMerkleTree(bool* fMutated) const {
    // The tree is stored flat: the leaves, then each level above them. A lone
    // last node of a level is paired with itself; that makes a list ending in
    // two equal hashes give the same root as the shorter list, which is what
    // the mutated flag reports.
    vMerkleTree.clear();
    vMerkleTree.reserve(vtx.size() * 2 + 16);
    for (const CTransaction& tx : vtx) vMerkleTree.push_back(tx.GetHash());
    int j = 0;
    bool mutated = false;
    for (int nSize = static_cast<int>(vtx.size()); nSize > 1; nSize = (nSize + 1) / 2) {
        for (int i = 0; i < nSize; i += 2) {
            int i2 = std::min(i + 1, nSize - 1);
            if (i2 == i + 1 && i2 + 1 == nSize && vMerkleTree[j + i] == vMerkleTree[j + i2]) {
                mutated = true;
            }
            vMerkleTree.push_back(PairHash(vMerkleTree[j + i], vMerkleTree[j + i2]));
        }
        j += nSize;
    }
    if (fMutated) *fMutated = mutated;
    return vMerkleTree.empty() ? uint256() : vMerkleTree.back();
}

std::vector<uint256> CBlock::GetMerkleBranch(int nIndex) const {
    if (nIndex < 0) throw std::invalid_argument("GetMerkleBranch: negative index");
    if (vMerkleTree.empty()) BuildMerkleTree();
    std::vector<uint256> vMerkleBranch;
    int j = 0;
    for (int nSize = static_cast<int>(vtx.size()); nSize > 1; nSize = (nSize + 1) / 2) {
        int i = std::min(nIndex ^ 1, nSize - 1);
        vMerkleBranch.push_back(vMerkleTree[j + i]);
        nIndex >>= 1;
        j += nSize;
    }
    return vMerkleBranch;
}

uint256 CBlock::CheckMerkleBranch(uint256 hash, const std::vector<uint256>& vMerkleBranch,
                                  int nIndex) {
    if (nIndex == -1) return uint256();
    for (const uint256& otherside : vMerkleBranch) {
        if (nIndex & 1)
            hash = PairHash(otherside, hash);
        else
            hash = PairHash(hash, otherside);
        nIndex >>= 1;
    }
    return hash;
}

std::string CBlock::ToString() const {
    std::string s = fmt::sprintf(
        "CBlock(hash=%s, ver=%d, hashPrevBlock=%s, hashMerkleRoot=%s, hashReserved=%s, "
        "nTime=%u, nBits=%08x, nNonce=%s, vtx=%u)\n",
        GetHash().ToString(), nVersion, hashPrevBlock.ToString(), hashMerkleRoot.ToString(),
        hashReserved.ToString(), nTime, nBits, nNonce.ToString(), vtx.size());
    s += "  vMerkleTree: ";
    for (const uint256& h : vMerkleTree) {
        s += " ";
        s += h.ToString();
    }
    s += "\n";
    return s;
}

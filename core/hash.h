#ifndef MORAINE_CORE_HASH_H
#define MORAINE_CORE_HASH_H

#include <cstddef>
#include <vector>

#include "core/serialize.h"
#include "core/sha256.h"
#include "core/uint256.h"

// Double SHA-256 hasher.
class CHash256 {
  private:
    CSHA256 sha;

  public:
    static constexpr size_t OUTPUT_SIZE = CSHA256::OUTPUT_SIZE;

    void Finalize(unsigned char hash[OUTPUT_SIZE]) {
        unsigned char buf[CSHA256::OUTPUT_SIZE];
        sha.Finalize(buf);
        sha.Reset().Write(buf, CSHA256::OUTPUT_SIZE).Finalize(hash);
    }
    CHash256& Write(const unsigned char* data, size_t len) {
        sha.Write(data, len);
        return *this;
    }
    CHash256& Reset() {
        sha.Reset();
        return *this;
    }
};

// Double SHA-256 of the bytes of a range of one-byte elements.
template <typename T1>
inline uint256 Hash(const T1 pbegin, const T1 pend) {
    static const unsigned char pblank[1] = {};
    uint256 result;
    CHash256()
        .Write(pbegin == pend ? pblank : reinterpret_cast<const unsigned char*>(&pbegin[0]),
               (pend - pbegin) * sizeof(pbegin[0]))
        .Finalize(result.begin());
    return result;
}

// Double SHA-256 of the concatenation of two ranges (merkle pair hash).
template <typename T1, typename T2>
inline uint256 Hash(const T1 p1begin, const T1 p1end, const T2 p2begin, const T2 p2end) {
    static const unsigned char pblank[1] = {};
    uint256 result;
    CHash256()
        .Write(p1begin == p1end ? pblank : reinterpret_cast<const unsigned char*>(&p1begin[0]),
               (p1end - p1begin) * sizeof(p1begin[0]))
        .Write(p2begin == p2end ? pblank : reinterpret_cast<const unsigned char*>(&p2begin[0]),
               (p2end - p2begin) * sizeof(p2begin[0]))
        .Finalize(result.begin());
    return result;
}

// A serialization sink that feeds every byte into SHA-256; GetHash() applies
// SHA-256 a second time to the first digest.
class CHashWriter {
  private:
    CHash256 ctx;
    int nType;
    int nVersion;

  public:
    CHashWriter(int nTypeIn, int nVersionIn) : nType(nTypeIn), nVersion(nVersionIn) {}

    int GetType() const { return nType; }
    int GetVersion() const { return nVersion; }

    CHashWriter& write(const char* pch, size_t size) {
        ctx.Write(reinterpret_cast<const unsigned char*>(pch), size);
        return *this;
    }

    // Invalidates the writer.
    uint256 GetHash() {
        uint256 result;
        ctx.Finalize(result.begin());
        return result;
    }

    template <typename T>
    CHashWriter& operator<<(const T& obj) {
        ::Serialize(*this, obj);
        return *this;
    }
};

// Double SHA-256 of an object's serialization.
template <typename T>
uint256 SerializeHash(const T& obj, int nType = SER_GETHASH, int nVersion = PROTOCOL_VERSION) {
    CHashWriter ss(nType, nVersion);
    ss << obj;
    return ss.GetHash();
}

#endif

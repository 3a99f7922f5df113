#ifndef MORAINE_CORE_UINT256_H
#define MORAINE_CORE_UINT256_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// An opaque fixed-width byte string. When it stands for a number (hash, nonce,
// target) byte 0 is the least significant byte. The hex text lists the bytes in
// reverse order, so it reads as that number.
template <unsigned int BITS>
class base_blob {
  protected:
    enum { WIDTH = BITS / 8 };
    uint8_t data[WIDTH];

  public:
    base_blob() { std::memset(data, 0, sizeof(data)); }
    // Throws std::invalid_argument unless vch holds exactly WIDTH bytes: a short
    // vector would otherwise be read past its end.
    explicit base_blob(const std::vector<unsigned char>& vch);

    bool IsNull() const {
        for (int i = 0; i < WIDTH; i++)
            if (data[i] != 0) return false;
        return true;
    }
    void SetNull() { std::memset(data, 0, sizeof(data)); }

    friend inline bool operator==(const base_blob& a, const base_blob& b) {
        return std::memcmp(a.data, b.data, sizeof(a.data)) == 0;
    }
    friend inline bool operator!=(const base_blob& a, const base_blob& b) { return !(a == b); }
    friend inline bool operator<(const base_blob& a, const base_blob& b) {
        return std::memcmp(a.data, b.data, sizeof(a.data)) < 0;
    }

    std::string GetHex() const;
    // Never fails: parsing ends at the first non-hex character (see uint256.cpp).
    void SetHex(const char* psz);
    void SetHex(const std::string& str);
    std::string ToString() const;

    unsigned char* begin() { return &data[0]; }
    unsigned char* end() { return &data[WIDTH]; }
    const unsigned char* begin() const { return &data[0]; }
    const unsigned char* end() const { return &data[WIDTH]; }
    static constexpr unsigned int size() { return WIDTH; }

    unsigned int GetSerializeSize(int /*nType*/ = 0, int /*nVersion*/ = 0) const {
        return sizeof(data);
    }
    template <typename Stream>
    void Serialize(Stream& s) const {
        s.write(reinterpret_cast<const char*>(data), sizeof(data));
    }
    template <typename Stream>
    void Unserialize(Stream& s) {
        s.read(reinterpret_cast<char*>(data), sizeof(data));
    }
};

class uint160 : public base_blob<160> {
  public:
    uint160() {}
    uint160(const base_blob<160>& b) : base_blob<160>(b) {}
    explicit uint160(const std::vector<unsigned char>& vch) : base_blob<160>(vch) {}
};

class uint256 : public base_blob<256> {
  public:
    uint256() {}
    uint256(const base_blob<256>& b) : base_blob<256>(b) {}
    explicit uint256(const std::vector<unsigned char>& vch) : base_blob<256>(vch) {}

    // 64-bit hash of this value keyed by salt (lookup3 mixing), for hash tables.
    uint64_t GetHash(const uint256& salt) const;
};

// Convenience parsers for constants and tests.
inline uint256 uint256S(const char* str) {
    uint256 rv;
    rv.SetHex(str);
    return rv;
}
inline uint256 uint256S(const std::string& str) {
    return uint256S(str.c_str());
}

#endif

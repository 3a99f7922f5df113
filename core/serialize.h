#ifndef MORAINE_CORE_SERIALIZE_H
#define MORAINE_CORE_SERIALIZE_H

// Little-endian binary serialization. Every serializable value goes through the
// templates below over any stream type that offers write(const char*, size_t)
// and read(char*, size_t): CDataStream and CHashWriter.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ios>
#include <string>
#include <type_traits>
#include <vector>

// Largest length a CompactSize may announce when read.
static const unsigned int MAX_SIZE = 0x02000000;
// Byte vectors grow by at most this much beyond the bytes actually read, so a
// lying length cannot allocate more than that.
static const unsigned int MAX_VECTOR_ALLOCATE = 5000000;

enum {
    SER_NETWORK = (1 << 0),
    SER_DISK = (1 << 1),
    SER_GETHASH = (1 << 2),
};
// The serialization version this system writes and reads everywhere.
static const int PROTOCOL_VERSION = 170002;

// Raw little-endian fixed-width writers and readers (x86-64 is little-endian).
template <typename Stream, typename T>
inline void ser_writedata(Stream& s, T v) {
    static_assert(sizeof(T) <= 8, "fixed-width integers only");
    s.write(reinterpret_cast<const char*>(&v), sizeof(v));
}
template <typename Stream, typename T>
inline T ser_readdata(Stream& s) {
    T v;
    s.read(reinterpret_cast<char*>(&v), sizeof(v));
    return v;
}
template <typename Stream>
inline void ser_writedata8(Stream& s, uint8_t v) {
    ser_writedata(s, v);
}
template <typename Stream>
inline void ser_writedata16(Stream& s, uint16_t v) {
    ser_writedata(s, v);
}
template <typename Stream>
inline void ser_writedata32(Stream& s, uint32_t v) {
    ser_writedata(s, v);
}
template <typename Stream>
inline void ser_writedata64(Stream& s, uint64_t v) {
    ser_writedata(s, v);
}
template <typename Stream>
inline uint8_t ser_readdata8(Stream& s) {
    return ser_readdata<Stream, uint8_t>(s);
}
template <typename Stream>
inline uint16_t ser_readdata16(Stream& s) {
    return ser_readdata<Stream, uint16_t>(s);
}
template <typename Stream>
inline uint32_t ser_readdata32(Stream& s) {
    return ser_readdata<Stream, uint32_t>(s);
}
template <typename Stream>
inline uint64_t ser_readdata64(Stream& s) {
    return ser_readdata<Stream, uint64_t>(s);
}

// Primitive types.
#define MORAINE_SER_PRIMITIVE(T)               \
    template <typename Stream>                 \
    inline void Serialize(Stream& s, T a) {    \
        ser_writedata(s, a);                   \
    }                                          \
    template <typename Stream>                 \
    inline void Unserialize(Stream& s, T& a) { \
        a = ser_readdata<Stream, T>(s);        \
    }
MORAINE_SER_PRIMITIVE(char)
MORAINE_SER_PRIMITIVE(int8_t)
MORAINE_SER_PRIMITIVE(uint8_t)
MORAINE_SER_PRIMITIVE(int16_t)
MORAINE_SER_PRIMITIVE(uint16_t)
MORAINE_SER_PRIMITIVE(int32_t)
MORAINE_SER_PRIMITIVE(uint32_t)
MORAINE_SER_PRIMITIVE(int64_t)
MORAINE_SER_PRIMITIVE(uint64_t)
#undef MORAINE_SER_PRIMITIVE
template <typename Stream>
inline void Serialize(Stream& s, bool a) {
    ser_writedata<Stream, uint8_t>(s, a ? 1 : 0);
}
template <typename Stream>
inline void Unserialize(Stream& s, bool& a) {
    a = ser_readdata<Stream, uint8_t>(s) != 0;
}

// CompactSize: a length prefix of 1, 3, 5 or 9 bytes.
inline unsigned int GetSizeOfCompactSize(uint64_t nSize) {
    if (nSize < 253) return 1;
    if (nSize <= 0xffffu) return 3;
    if (nSize <= 0xffffffffu) return 5;
    return 9;
}

template <typename Stream>
void WriteCompactSize(Stream& os, uint64_t nSize) {
    if (nSize < 253) {
        ser_writedata8(os, static_cast<uint8_t>(nSize));
    } else if (nSize <= 0xffffu) {
        ser_writedata8(os, 253);
        ser_writedata16(os, static_cast<uint16_t>(nSize));
    } else if (nSize <= 0xffffffffu) {
        ser_writedata8(os, 254);
        ser_writedata32(os, static_cast<uint32_t>(nSize));
    } else {
        ser_writedata8(os, 255);
        ser_writedata64(os, nSize);
    }
}

// Throws std::ios_base::failure for a non-canonical or too large length.
template <typename Stream>
uint64_t ReadCompactSize(Stream& is) {
    uint8_t chSize = ser_readdata8(is);
    uint64_t nSizeRet = 0;
    if (chSize < 253) {
        nSizeRet = chSize;
    } else if (chSize == 253) {
        nSizeRet = ser_readdata16(is);
        if (nSizeRet < 253) throw std::ios_base::failure("non-canonical ReadCompactSize()");
    } else if (chSize == 254) {
        nSizeRet = ser_readdata32(is);
        if (nSizeRet < 0x10000u) throw std::ios_base::failure("non-canonical ReadCompactSize()");
    } else {
        nSizeRet = ser_readdata64(is);
        if (nSizeRet < 0x100000000ULL)
            throw std::ios_base::failure("non-canonical ReadCompactSize()");
    }
    if (nSizeRet > static_cast<uint64_t>(MAX_SIZE))
        throw std::ios_base::failure("ReadCompactSize(): size too large");
    return nSizeRet;
}

// Appends nSize bytes of the stream to an empty byte container (vector or
// string), growing it in bounded chunks so a forged length cannot make us
// allocate more than MAX_VECTOR_ALLOCATE bytes beyond what the stream really
// holds.
template <typename Stream, typename Bytes>
void ReadBytesBounded(Stream& is, Bytes& v, unsigned int nSize) {
    unsigned int i = 0;
    while (i < nSize) {
        unsigned int blk = std::min(nSize - i, MAX_VECTOR_ALLOCATE);
        v.resize(i + blk);
        is.read(reinterpret_cast<char*>(&v[i]), blk);
        i += blk;
    }
}

// Byte vectors: CompactSize length, then the bytes.
template <typename Stream>
void Serialize_impl(Stream& os, const std::vector<unsigned char>& v) {
    WriteCompactSize(os, v.size());
    if (!v.empty()) os.write(reinterpret_cast<const char*>(v.data()), v.size());
}
template <typename Stream>
void Unserialize_impl(Stream& is, std::vector<unsigned char>& v) {
    v.clear();
    ReadBytesBounded(is, v, static_cast<unsigned int>(ReadCompactSize(is)));
}

// Vectors of other element types: CompactSize count, then each element.
template <typename Stream, typename T>
void Serialize_impl(Stream& os, const std::vector<T>& v);
template <typename Stream, typename T>
void Unserialize_impl(Stream& is, std::vector<T>& v);

template <typename Stream, typename T>
inline void Serialize(Stream& os, const std::vector<T>& v) {
    Serialize_impl(os, v);
}
template <typename Stream, typename T>
inline void Unserialize(Stream& is, std::vector<T>& v) {
    Unserialize_impl(is, v);
}

// Strings: CompactSize length, then the characters.
template <typename Stream>
void Serialize(Stream& os, const std::string& str) {
    WriteCompactSize(os, str.size());
    if (!str.empty()) os.write(str.data(), str.size());
}
template <typename Stream>
void Unserialize(Stream& is, std::string& str) {
    unsigned int nSize = static_cast<unsigned int>(ReadCompactSize(is));
    str.clear();
    ReadBytesBounded(is, str, nSize);
}

// Class types serialize themselves through member templates.
template <typename Stream, typename T>
inline void Serialize(Stream& os, const T& a) {
    a.Serialize(os);
}
template <typename Stream, typename T>
inline void Unserialize(Stream& is, T& a) {
    a.Unserialize(is);
}

template <typename Stream, typename T>
void Serialize_impl(Stream& os, const std::vector<T>& v) {
    WriteCompactSize(os, v.size());
    for (const T& x : v) Serialize(os, x);
}
template <typename Stream, typename T>
void Unserialize_impl(Stream& is, std::vector<T>& v) {
    v.clear();
    uint64_t nSize = ReadCompactSize(is);
    for (uint64_t i = 0; i < nSize; i++) {
        v.emplace_back();
        Unserialize(is, v.back());
    }
}

// One field list serves writing and reading: a class defines
//   template <typename Stream, typename Operation>
//   void SerializationOp(Stream& s, Operation ser_action) { READWRITE(a); READWRITE(b); }
// and ADD_SERIALIZE_METHODS derives Serialize and Unserialize from it.
struct CSerActionSerialize {
    constexpr bool ForRead() const { return false; }
};
struct CSerActionUnserialize {
    constexpr bool ForRead() const { return true; }
};
template <typename Stream, typename T>
inline void SerReadWrite(Stream& s, const T& obj, CSerActionSerialize) {
    Serialize(s, obj);
}
template <typename Stream, typename T>
inline void SerReadWrite(Stream& s, T& obj, CSerActionUnserialize) {
    Unserialize(s, obj);
}

#define READWRITE(obj) (SerReadWrite(s, (obj), ser_action))

#define ADD_SERIALIZE_METHODS                                                            \
    template <typename Stream>                                                           \
    void Serialize(Stream& s) const {                                                    \
        const_cast<std::remove_const_t<std::remove_reference_t<decltype(*this)>>*>(this) \
            ->SerializationOp(s, CSerActionSerialize());                                 \
    }                                                                                    \
    template <typename Stream>                                                           \
    void Unserialize(Stream& s) {                                                        \
        SerializationOp(s, CSerActionUnserialize());                                     \
    }

#endif

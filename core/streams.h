#ifndef MORAINE_CORE_STREAMS_H
#define MORAINE_CORE_STREAMS_H

#include <cstdint>
#include <cstring>
#include <ios>
#include <string>
#include <vector>

#include "core/serialize.h"

// An in-memory byte buffer with a read position. The readable content is the
// buffer from the read position to its end; begin()/end() iterate exactly that.
class CDataStream {
  public:
    typedef std::vector<char> vector_type;
    typedef vector_type::size_type size_type;
    typedef vector_type::difference_type difference_type;
    typedef vector_type::value_type value_type;
    typedef vector_type::iterator iterator;
    typedef vector_type::const_iterator const_iterator;

  private:
    vector_type vch;
    unsigned int nReadPos = 0;
    int nType;
    int nVersion;

  public:
    CDataStream(int nTypeIn, int nVersionIn) : nType(nTypeIn), nVersion(nVersionIn) {}
    CDataStream(const std::vector<unsigned char>& vchIn, int nTypeIn, int nVersionIn)
        : vch(vchIn.begin(), vchIn.end()), nType(nTypeIn), nVersion(nVersionIn) {}
    CDataStream(const char* pbegin, const char* pend, int nTypeIn, int nVersionIn)
        : vch(pbegin, pend), nType(nTypeIn), nVersion(nVersionIn) {}

    std::string str() const { return std::string(begin(), end()); }

    const_iterator begin() const { return vch.begin() + nReadPos; }
    iterator begin() { return vch.begin() + nReadPos; }
    const_iterator end() const { return vch.end(); }
    iterator end() { return vch.end(); }
    size_type size() const { return vch.size() - nReadPos; }
    bool empty() const { return vch.size() == nReadPos; }
    const value_type* data() const { return vch.data() + nReadPos; }
    value_type* data() { return vch.data() + nReadPos; }
    void clear() {
        vch.clear();
        nReadPos = 0;
    }
    bool eof() const { return size() == 0; }

    int GetType() const { return nType; }
    int GetVersion() const { return nVersion; }

    // Copies the next n bytes out. Reading the last byte empties the stream.
    // A read past the end throws std::ios_base::failure and changes nothing.
    void read(char* pch, size_t nSize);
    // Appends at the end of the buffer.
    void write(const char* pch, size_t nSize) { vch.insert(vch.end(), pch, pch + nSize); }

    template <typename T>
    CDataStream& operator<<(const T& obj) {
        ::Serialize(*this, obj);
        return *this;
    }
    template <typename T>
    CDataStream& operator>>(T& obj) {
        ::Unserialize(*this, obj);
        return *this;
    }
};

#endif

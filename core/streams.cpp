#include "core/streams.h"

void CDataStream::read(char* pch, size_t nSize) {
    if (nSize == 0) return;
    // Compare against what remains, so a huge nSize cannot wrap the position.
    size_t remaining = vch.size() - nReadPos;
    if (nSize > remaining) {
        throw std::ios_base::failure("CDataStream::read(): end of data",
                                     std::make_error_code(std::io_errc::stream));
    }
    std::memcpy(pch, &vch[nReadPos], nSize);
    if (nSize == remaining) {
        // Everything consumed: release the buffer.
        nReadPos = 0;
        vch.clear();
        return;
    }
    nReadPos += static_cast<unsigned int>(nSize);
}

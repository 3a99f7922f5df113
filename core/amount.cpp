#include "core/amount.h"

#include <fmt/printf.h>

// The arithmetic is unsigned on purpose (a signed amount times an unsigned
// size), done in uint64_t so that no signed overflow can occur.
CFeeRate::CFeeRate(const CAmount& nFeePaid, size_t nSize) {
    if (nSize > 0)
        nSatoshisPerK = static_cast<CAmount>(static_cast<uint64_t>(nFeePaid) * 1000u / nSize);
    else
        nSatoshisPerK = 0;
}

CAmount CFeeRate::GetFee(size_t nSize) const {
    CAmount nFee = static_cast<CAmount>(static_cast<uint64_t>(nSatoshisPerK) * nSize / 1000u);
    if (nFee == 0 && nSatoshisPerK > 0) nFee = nSatoshisPerK;
    return nFee;
}

std::string CFeeRate::ToString() const {
    return fmt::sprintf("%d.%08d BTC/kB", nSatoshisPerK / COIN, nSatoshisPerK % COIN);
}

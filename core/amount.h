#ifndef MORAINE_CORE_AMOUNT_H
#define MORAINE_CORE_AMOUNT_H

#include <cstddef>
#include <cstdint>
#include <string>

// Amounts in the currency's smallest unit.
typedef int64_t CAmount;

static const CAmount COIN = 100000000;

// A fee rate: smallest units per 1000 bytes.
class CFeeRate {
  private:
    CAmount nSatoshisPerK;

  public:
    CFeeRate() : nSatoshisPerK(0) {}
    explicit CFeeRate(const CAmount& _nSatoshisPerK) : nSatoshisPerK(_nSatoshisPerK) {}
    // nFeePaid for nSize bytes; zero rate when nSize is 0.
    CFeeRate(const CAmount& nFeePaid, size_t nSize);

    // Fee for nSize bytes; never rounds a positive rate down to nothing.
    CAmount GetFee(size_t nSize) const;
    CAmount GetFeePerK() const { return GetFee(1000); }
    std::string ToString() const;

    friend bool operator<(const CFeeRate& a, const CFeeRate& b) {
        return a.nSatoshisPerK < b.nSatoshisPerK;
    }
    friend bool operator>(const CFeeRate& a, const CFeeRate& b) {
        return a.nSatoshisPerK > b.nSatoshisPerK;
    }
    friend bool operator==(const CFeeRate& a, const CFeeRate& b) {
        return a.nSatoshisPerK == b.nSatoshisPerK;
    }
    friend bool operator<=(const CFeeRate& a, const CFeeRate& b) {
        return a.nSatoshisPerK <= b.nSatoshisPerK;
    }
    friend bool operator>=(const CFeeRate& a, const CFeeRate& b) {
        return a.nSatoshisPerK >= b.nSatoshisPerK;
    }
};

#endif

#ifndef MORAINE_CORE_SHA256_H
#define MORAINE_CORE_SHA256_H

#include <cstddef>
#include <cstdint>

// Incremental SHA-256 (FIPS 180-4).
class CSHA256 {
  private:
    uint32_t s[8];
    unsigned char buf[64];
    uint64_t bytes;  // written since the last reset; the buffer holds bytes % 64 of them

  public:
    static constexpr size_t OUTPUT_SIZE = 32;

    CSHA256();
    CSHA256& Write(const unsigned char* data, size_t len);
    // Pads and writes the 32-byte digest; Reset() before hashing anything else.
    void Finalize(unsigned char hash[OUTPUT_SIZE]);
    // The raw chaining value, no padding. With enforceCompression, throws
    // std::length_error unless exactly one 64-byte block was written.
    void FinalizeNoPadding(unsigned char hash[OUTPUT_SIZE], bool enforceCompression = true);
    CSHA256& Reset();
};

#endif

#ifndef MORAINE_CPU_PLOVER_LEAF_HASHER_H
#define MORAINE_CPU_PLOVER_LEAF_HASHER_H

#include <cstdint>

#include "core/blake2b.h"

namespace plover {

// The digest of one block index: a copy of the state after the Equihash input
// absorbs the index as four little-endian bytes and is finished to len (at most
// 64) bytes.
void block_digest(const blake2b_state& base, uint32_t block_index, uint8_t* out, uint32_t len);

// Finishes copies of the state after the Equihash input, one per block index:
// the same digests as block_digest. Round 0 spends most of its time here
// (2^20 digests per solve), so the final block is prepared once per solve and
// two block indices are compressed side by side, one per 64-bit lane, which
// gives the processor two independent dependency chains instead of one.
class leaf_hasher {
  public:
    explicit leaf_hasher(const blake2b_state& base);
    // Writes the first len (at most 64) digest bytes for the block index.
    void digest(uint32_t block_index, uint8_t* out, uint32_t len) const;
    // The same for two block indices at once.
    void digest2(uint32_t index_a, uint32_t index_b, uint8_t* out_a, uint8_t* out_b,
                 uint32_t len) const;

  private:
    blake2b_state base_;
    bool fast_;       // the index fits in one 64-bit word of the buffered final block
    uint32_t word_;   // which message word of the final block holds the index
    uint32_t shift_;  // bit position of the index within that word
    uint64_t final_counter_;
    uint64_t m_[16];  // the final block's message words, index bytes zero
};

}  // namespace plover

#endif

#ifndef MORAINE_CORE_EQUIHASH_ENCODING_H
#define MORAINE_CORE_EQUIHASH_ENCODING_H

#include <cstddef>
#include <cstdint>
#include <vector>

// An Equihash solution index.
typedef uint32_t eh_index;

// Big-endian 4 bytes of one index.
void EhIndexToArray(const eh_index i, unsigned char* array);

// Packs fixed-width big-endian words of in (each (bit_len+7)/8 + byte_pad bytes,
// the first byte_pad skipped) into a dense bit string of their low bit_len bits.
// Throws std::invalid_argument when bit_len is outside 8..25, out_len does not
// match, the words it needs run past in_len, or byte_pad or in_len is too large
// for size_t arithmetic on them: the 32-bit accumulator cannot hold more, and a
// wrong length would write past the output or read past the input.
void CompressArray(const unsigned char* in, size_t in_len, unsigned char* out, size_t out_len,
                   size_t bit_len, size_t byte_pad = 0);

// The minimal form: each index in cBitLen + 1 bits, most significant first,
// concatenated and cut to whole bytes (1344 bytes for 512 indices, cBitLen 20).
// Throws std::invalid_argument when cBitLen + 1 bits do not fit an index
// (cBitLen 32 or more, up to SIZE_MAX).
std::vector<unsigned char> GetMinimalFromIndices(std::vector<eh_index> indices, size_t cBitLen);

#endif

#ifndef MORAINE_SOLVERS_PROOF_HELPERS_H
#define MORAINE_SOLVERS_PROOF_HELPERS_H

#include <cstddef>
#include <cstdint>
#include <vector>

// qsort comparator over unsigned 32-bit values: -1, 0 or 1.
int compu32(const void* first, const void* second);

// True when two of the 512 indices at `indices` are equal. Leaves them untouched.
bool duped(const uint32_t* indices);

// The 1344-byte minimal form of a solution handed over in either form of a
// SolutionFound callback: packed from (indices, bit length, nullptr), or copied
// from (any, byte count, minimal bytes), zero-padded and cut at 1344 bytes.
std::vector<unsigned char> solution_bytes(const std::vector<uint32_t>& indices, size_t size,
                                          const unsigned char* compressed);

#endif

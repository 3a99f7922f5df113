#ifndef MORAINE_SOLVERS_PROOF_HELPERS_H
#define MORAINE_SOLVERS_PROOF_HELPERS_H

#include <cstdint>

// qsort comparator over unsigned 32-bit values: -1, 0 or 1.
int compu32(const void* first, const void* second);

// True when two of the 512 indices at `indices` are equal. Leaves them untouched.
bool duped(const uint32_t* indices);

#endif

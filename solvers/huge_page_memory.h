#ifndef MORAINE_SOLVERS_HUGE_PAGE_MEMORY_H
#define MORAINE_SOLVERS_HUGE_PAGE_MEMORY_H

#include <cstddef>

// Zero-filled memory for a solver's large work areas, straight from the
// operating system so that the pages arrive zeroed without a pass over them,
// starting on a 2 MiB boundary so that they can be backed by huge pages (the
// rounds scatter writes over tens of MiB, which is hard on the TLB). Returns
// null when the memory cannot be obtained (or for 0 bytes, or a size
// that no address space holds).
void* huge_page_allocate(size_t bytes);
// Releases what huge_page_allocate gave for the same byte count; null is ignored.
void huge_page_release(void* memory, size_t bytes);

#endif

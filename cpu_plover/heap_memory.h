#ifndef MORAINE_CPU_PLOVER_HEAP_MEMORY_H
#define MORAINE_CPU_PLOVER_HEAP_MEMORY_H

#include <cstddef>

namespace plover {

// Zero-filled memory for the round heaps, straight from the operating system so
// that the pages arrive zeroed without a pass over them and can be backed by huge
// pages (the rounds scatter writes over the whole heap, which is hard on the TLB).
// Returns null when the memory cannot be obtained.
void* heap_memory_allocate(size_t bytes);
void heap_memory_release(void* memory, size_t bytes);

}  // namespace plover

#endif

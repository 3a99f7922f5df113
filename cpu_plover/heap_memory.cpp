#include "cpu_plover/heap_memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace plover {

namespace {
constexpr size_t kHugePage = size_t(2) << 20;
}

void* heap_memory_allocate(size_t bytes) {
    if (bytes == 0) return nullptr;
    // Over-map by one huge page and trim, so the heap starts on a huge-page boundary.
    const size_t mapped = bytes + kHugePage;
    void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const size_t tail = (start + mapped) - (aligned + bytes);
    if (tail > 0) munmap(reinterpret_cast<void*>(aligned + bytes), tail);
    void* memory = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    // Only a hint: without transparent huge pages the heap works the same, slower.
    madvise(memory, bytes, MADV_HUGEPAGE);
#endif
    return memory;
}

void heap_memory_release(void* memory, size_t bytes) {
    if (memory != nullptr) munmap(memory, bytes);
}

}  // namespace plover

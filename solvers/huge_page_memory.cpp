#include "solvers/huge_page_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace {

constexpr size_t kHugePage = size_t(2) << 20;

// The mapping's length: whole pages, so that the trimmed tail can be unmapped.
size_t mapped_length(size_t bytes) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

}  // namespace

void* huge_page_allocate(size_t bytes) {
    // A size this close to the address space's end would wrap the page rounding
    // or the over-mapping below into a small mapping; no machine has that much.
    if (bytes == 0 || bytes > SIZE_MAX - 2 * kHugePage) return nullptr;
    const size_t length = mapped_length(bytes);
    // Over-map by one huge page and trim, so the area starts on a huge-page boundary.
    const size_t mapped = length + kHugePage;
    void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const size_t tail = (start + mapped) - (aligned + length);
    if (tail > 0) munmap(reinterpret_cast<void*>(aligned + length), tail);
    void* memory = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    // Only a hint: without transparent huge pages the area works the same, slower.
    madvise(memory, length, MADV_HUGEPAGE);
#endif
    return memory;
}

void huge_page_release(void* memory, size_t bytes) {
    if (memory != nullptr) munmap(memory, mapped_length(bytes));
}

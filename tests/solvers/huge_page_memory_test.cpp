#include "solvers/huge_page_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr uintptr_t kHugePage = uintptr_t(2) << 20;

// True when any mapping of this process overlaps [begin, end).
bool mapped(uintptr_t begin, uintptr_t end) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream range(line);
        uintptr_t first = 0, last = 0;
        char dash = 0;
        range >> std::hex >> first >> dash >> last;
        if (first < end && begin < last) return true;
    }
    return false;
}

TEST(HugePageMemory, StartsOnAHugePageZeroFilledAndLeavesNothingMapped) {
    // Sizes that are not a whole number of pages must not leave their trimmed
    // tail (or their last page) behind.
    for (size_t bytes :
         {size_t(1), size_t(4096), size_t(4097), size_t(0xA9C9200), size_t(75464704)}) {
        auto* p = static_cast<unsigned char*>(huge_page_allocate(bytes));
        ASSERT_NE(p, nullptr) << bytes;
        const uintptr_t begin = reinterpret_cast<uintptr_t>(p);
        const uintptr_t end = (begin + bytes + 4095) / 4096 * 4096;
        EXPECT_EQ(begin % kHugePage, 0u) << bytes;
        EXPECT_EQ(p[0], 0);
        EXPECT_EQ(p[bytes - 1], 0);
        p[0] = p[bytes - 1] = 0xAB;
        // The over-mapping for the alignment leaves a tail of 4 KiB to 2 MiB
        // after the last page: its first page must be given back.
        EXPECT_FALSE(mapped(end, end + 4096)) << bytes << ": the over-mapped tail stays";
        huge_page_release(p, bytes);
        EXPECT_FALSE(mapped(begin, end)) << bytes << ": released memory stays mapped";
    }
    EXPECT_EQ(huge_page_allocate(0), nullptr);
    huge_page_release(nullptr, 4096);
}

TEST(HugePageMemory, RefusesSizesNoAddressSpaceHolds) {
    // Rounded up carelessly these wrap to a few pages, which the caller would
    // then treat as the whole area.
    for (size_t bytes : {SIZE_MAX, SIZE_MAX - 4095, SIZE_MAX - kHugePage}) {
        EXPECT_EQ(huge_page_allocate(bytes), nullptr) << bytes;
    }
}

}  // namespace

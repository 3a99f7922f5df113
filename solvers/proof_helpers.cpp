#include "solvers/proof_helpers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/equihash_encoding.h"

namespace {
constexpr int kProofSize = 512;
constexpr size_t kMinimalSolutionBytes = 1344;
}  // namespace

int compu32(const void* first, const void* second) {
    uint32_t a;
    uint32_t b;
    // memcpy: callers may hand unaligned pointers into byte buffers.
    std::memcpy(&a, first, sizeof a);
    std::memcpy(&b, second, sizeof b);
    return a < b ? -1 : (a > b ? 1 : 0);
}

bool duped(const uint32_t* indices) {
    uint32_t sorted[kProofSize];  // stack copy: the caller's order must survive
    std::memcpy(sorted, indices, sizeof sorted);
    std::qsort(sorted, kProofSize, sizeof sorted[0], compu32);
    for (int i = 1; i < kProofSize; ++i)
        if (sorted[i] <= sorted[i - 1]) return true;
    return false;
}

std::vector<unsigned char> solution_bytes(const std::vector<uint32_t>& indices, size_t size,
                                          const unsigned char* compressed) {
    if (compressed == nullptr) return GetMinimalFromIndices(indices, size);
    std::vector<unsigned char> bytes(kMinimalSolutionBytes, 0);
    std::memcpy(bytes.data(), compressed, std::min(size, kMinimalSolutionBytes));
    return bytes;
}

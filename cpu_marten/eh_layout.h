#ifndef MORAINE_CPU_MARTEN_EH_LAYOUT_H
#define MORAINE_CPU_MARTEN_EH_LAYOUT_H

// Fixed layout of the Equihash(200,9) work area shared by the vector core and
// its plain model. Every offset counts from the 4096-aligned start. Areas are
// reused by later rounds once their contents have been read for the last time.
// Plain constants only (no functions): the vector files include it, and an
// inline function emitted there with AVX code could be picked by the linker for
// callers on processors without AVX.

#include <stddef.h>
#include <stdint.h>

namespace eh {

constexpr uint32_t kBuckets = 256;
constexpr uint32_t kSegments = 4;
constexpr uint32_t kRows = 2896;                   // entries per slice
constexpr uint32_t kSlots = kSegments * kRows;     // 11584 slots per bucket
constexpr uint32_t kPositions = kBuckets * kRows;  // positions per segment (741376)
constexpr uint32_t kBlocks = 1u << 20;
constexpr uint32_t kHashes = 2 * kBlocks;
constexpr uint32_t kClasses = 4096;
constexpr uint32_t kMaxPairs = 16384;
constexpr uint32_t kClassCountCap = 31;
constexpr uint32_t kProofSize = 512;
constexpr uint32_t kSolutionBytes = 1344;
constexpr uint32_t kMaxSolutions = 64;

constexpr size_t kWorkAreaBytes = 0xA9C9200;  // highest byte used plus one

constexpr size_t kPairTable = 0x0;        // 4096 x u32
constexpr size_t kCountersA = 0x4000;     // u16 [segment][bucket]: rounds 1, 3, 5, 7
constexpr size_t kCountersB = 0x4800;     // u16 [segment][bucket]: rounds 0, 2, 4, 6, 8
constexpr size_t kPairList = 0x5000;      // up to 16384 x u32
constexpr size_t kPrefixState = 0x19100;  // 16 x u64
constexpr size_t kChainValue = 0x19180;   // 8 x u64
constexpr size_t kM0Lanes = 0x191C0;
constexpr size_t kM1LanesAVX1 = 0x191D0;
constexpr size_t kM1LanesAVX2 = 0x191E0;

constexpr size_t kIndexArrays = 0x19200;
constexpr size_t kIndexArrayBytes = 0xB50000;  // 4 x 2896 x 256 cells of 4 bytes

// Entries of round r: base and entry size.
constexpr size_t kEntryBase[9] = {0x65E9200, 0x2209200, 0x7139200, 0x38A9200, 0x7139200,
                                  0x4F49200, 0x7C89200, 0x65E9200, 0x7C89200};
constexpr uint32_t kEntryBytes[9] = {24, 24, 20, 20, 16, 12, 12, 8, 4};
// Pairing of round r (1..9): byte offset of the class word and its form.
constexpr uint32_t kClassOffset[10] = {0, 22, 20, 17, 15, 12, 10, 7, 5, 2};
// Odd rounds read the top 12 bits of the class word, even rounds its low 12 bits.

// Final round.
constexpr size_t kCandidateCount = 0x4000;
constexpr size_t kCandidates = 0x65E9200;
constexpr uint32_t kMaxCandidates = 1482752;  // up to the expansion buffer
constexpr size_t kExpansion = 0x7139200;

}  // namespace eh

#endif

// Round fixtures: hand-built slots in the heaps of one equi, to show the counted
// drops and the index listing without running a whole solve.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>
#include <random>
#include <stdexcept>
#include <vector>

#include "cpu_plover/equi_miner.h"

using namespace plover;

namespace {

uint32_t* slot(equi& eq, uint32_t parity, uint32_t bucket, uint32_t s) {
    uint32_t* heap = parity == 0 ? eq.heaps.even_heap : eq.heaps.odd_heap;
    return heap + (size_t(bucket) * NSLOTS + s) * SLOTWORDS;
}

// A round-0 entry whose round-1 class is c, whose pairs go to bucket
// (next ^ other's next), and whose last hash word is tail.
void put_round0(equi& eq, uint32_t bucket, uint32_t s, uint32_t c, uint32_t next, uint32_t tail) {
    uint32_t* e = slot(eq, 0, bucket, s);
    e[0] = bucket * 1000 + s;
    uint8_t* x = reinterpret_cast<uint8_t*>(e + 1);
    std::memset(x, 0, 24);
    x[0] = uint8_t(c >> 4);
    x[1] = uint8_t((c & 0x0f) << 4 | (next >> 8 & 0x0f));
    x[2] = uint8_t(next);
    x[5] = uint8_t(s);  // something for the XOR to carry
    e[6] = tail;
}

uint32_t row_sum(const equi& eq, uint32_t row) {
    return std::accumulate(eq.slot_counts[row], eq.slot_counts[row] + NBUCKETS, 0u);
}

class Round1 : public ::testing::Test {
  protected:
    equi eq{1};
};

TEST(HashSizes, MatchTheSlotLayout) {
    struct Case {
        uint32_t round, bytes, words;
    };
    const Case cases[] = {{0, 24, 6}, {1, 21, 6}, {2, 19, 5}, {3, 16, 4}, {4, 14, 4},
                          {5, 11, 3}, {6, 9, 3},  {7, 6, 2},  {8, 4, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(hashsize(c.round), c.bytes) << "round " << c.round;
        EXPECT_EQ(hashwords(hashsize(c.round)), c.words) << "round " << c.round;
        // The round's tree word and hash words fit in its column of the slot.
        EXPECT_LE(c.round / 2 + 1 + c.words, SLOTWORDS) << "round " << c.round;
    }
    EXPECT_EQ(HEAP_BYTES, 75464704u);
}

TEST_F(Round1, FullBucketIsReadAs658SlotsAndClassesKeep16) {
    // Bucket 7 claims 700 entries; bucket 8 directly behind it holds entries of
    // the same class, which would show up as extra class overflows if read.
    for (uint32_t s = 0; s < NSLOTS; s++) {
        put_round0(eq, 7, s, 0x5a, s, s + 1);
        put_round0(eq, 8, s, 0x5a, s, s + 1);
    }
    eq.slot_counts[0][7] = 700;
    eq.digitodd(1, 0);
    EXPECT_EQ(eq.slot_counts[0][7], 0u) << "a bucket's counter is cleared when read";
    EXPECT_EQ(eq.class_overflows, NSLOTS - CLASS_SIZE);
    EXPECT_EQ(eq.equal_tails, 0u);
    EXPECT_EQ(eq.bucket_overflows, 0u);
    EXPECT_EQ(row_sum(eq, 1), CLASS_SIZE * (CLASS_SIZE - 1) / 2);

    // The first pair (slots 0 and 1) lands in bucket 0 ^ 1 with the XOR of all six words.
    ASSERT_EQ(eq.slot_counts[1][1], 8u) << "pairs (0,1), (2,3), ... (14,15)";
    const uint32_t* out = slot(eq, 1, 1, 0);
    EXPECT_EQ(out[0], 7u << 20 | 0u << 10 | 1u);
    for (uint32_t w = 1; w <= 6; w++)
        EXPECT_EQ(out[w], slot(eq, 0, 7, 0)[w] ^ slot(eq, 0, 7, 1)[w]) << "word " << w;
}

TEST_F(Round1, EqualLastWordsMakeNoPair) {
    put_round0(eq, 3, 0, 9, 0x010, 0xabc);
    put_round0(eq, 3, 1, 9, 0x020, 0xabc);
    put_round0(eq, 3, 2, 9, 0x040, 0xdef);
    eq.slot_counts[0][3] = 3;
    eq.digitodd(1, 0);
    EXPECT_EQ(eq.equal_tails, 1u);
    EXPECT_EQ(row_sum(eq, 1), 2u);
    EXPECT_EQ(eq.slot_counts[1][0x050], 1u);
    EXPECT_EQ(eq.slot_counts[1][0x060], 1u);
}

TEST_F(Round1, DestinationBucketKeeps658AndCountsOn) {
    // Six full classes whose 720 pairs all go to bucket 0.
    uint32_t s = 0;
    for (uint32_t c = 0; c < 6; c++)
        for (uint32_t k = 0; k < CLASS_SIZE; k++, s++)
            put_round0(eq, 11, s, 0x30 + c, 0x123, s + 1);
    eq.slot_counts[0][11] = s;
    eq.digitodd(1, 0);
    EXPECT_EQ(eq.slot_counts[1][0], 720u) << "counting goes on past a full bucket";
    EXPECT_EQ(eq.bucket_overflows, 720u - NSLOTS);
    EXPECT_EQ(eq.class_overflows, 0u);
}

// Builds complete synthetic trees: pair(q) places two round-q entries in one
// bucket and returns the round-(q + 1) tree word naming them; round-0 entries
// take their indices from the leaf source in depth-first order.
class TreeBuilder {
  public:
    TreeBuilder(equi& eq, std::function<uint32_t()> leaf) : eq_(eq), leaf_(std::move(leaf)) {}

    tree_t pair(uint32_t q) {
        uint32_t& bucket = bucket_[q];
        uint32_t& s = slot_[q];
        if (bucket == 0) bucket = 1000 + 20 * q;
        if (s + 2 > NSLOTS) {
            bucket++;
            s = 0;
        }
        const uint32_t b = bucket, first = s;
        s += 2;
        for (uint32_t j = 0; j < 2; j++) {
            const tree_t child = q == 0 ? leaf_() : pair(q - 1);
            slot(eq_, q % 2, b, first + j)[q / 2] = child;
        }
        return b << 20 | first << 10 | (first + 1);
    }

  private:
    equi& eq_;
    std::function<uint32_t()> leaf_;
    uint32_t bucket_[WK] = {};
    uint32_t slot_[WK] = {};
};

// Canonical order straight from its definition.
std::vector<uint32_t> canonical(std::vector<uint32_t> v) {
    if (v.size() == 1) return v;
    const size_t h = v.size() / 2;
    auto a = canonical({v.begin(), v.begin() + h});
    auto b = canonical({v.begin() + h, v.end()});
    if (b[0] < a[0]) std::swap(a, b);
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<uint32_t> shuffled_leaves(size_t n, unsigned seed) {
    std::vector<uint32_t> all(NHASHES);
    std::iota(all.begin(), all.end(), 0u);
    std::mt19937 rng(seed);
    std::shuffle(all.begin(), all.end(), rng);
    all.resize(n);
    return all;
}

TEST(Candidate, ListsCanonicalOrderAndStoresAtMostEight) {
    equi eq(1);
    const auto leaves = shuffled_leaves(PROOFSIZE, 1);
    size_t next = 0;
    TreeBuilder build(eq, [&] { return leaves[next++]; });
    const tree_t t = build.pair(8);
    const auto expected = canonical(leaves);
    for (int i = 0; i < 10; i++) eq.candidate(t);
    EXPECT_EQ(eq.proof_count, 10u) << "the ninth and later candidates are counted";
    for (uint32_t s = 0; s < MAXSOLS; s++)
        EXPECT_EQ(std::vector<uint32_t>(eq.proofs[s], eq.proofs[s] + PROOFSIZE), expected);
}

TEST(Candidate, RepeatedIndexIsDroppedUncounted) {
    equi eq(1);
    auto leaves = shuffled_leaves(PROOFSIZE, 2);
    leaves[300] = leaves[7];
    size_t next = 0;
    TreeBuilder build(eq, [&] { return leaves[next++]; });
    eq.candidate(build.pair(8));
    EXPECT_EQ(eq.proof_count, 0u);
}

TEST(FinalRound, EqualWordsMakeCandidatesAndAClassKeeps16) {
    equi eq(1);
    const auto leaves = shuffled_leaves(17 * 256 + 512, 3);
    size_t next = 0;
    TreeBuilder build(eq, [&] { return leaves[next++]; });
    // Round-8 entries: tree word at word 4, the one hash word at word 5.
    auto put = [&](uint32_t bucket, uint32_t s, uint32_t word) {
        uint32_t* e = slot(eq, 0, bucket, s);
        e[4] = build.pair(7);
        e[5] = word;
    };
    // 17 entries of one class with one word: pairs among the first 16 only.
    for (uint32_t s = 0; s < 17; s++) put(5, s, 0x11c34a12);
    eq.slot_counts[0][5] = 17;
    // Same class (bits 4..11 of the word's bytes) but different words: no candidate.
    put(6, 0, 0x11c34a12);
    put(6, 1, 0x22c34a12);
    eq.slot_counts[0][6] = 2;
    eq.digitK(0);
    EXPECT_EQ(eq.proof_count, 120u);
    EXPECT_EQ(eq.class_overflows, 0u) << "the final round does not count its drops";
    EXPECT_EQ(eq.slot_counts[0][5], 0u);
    EXPECT_EQ(eq.slot_counts[0][6], 0u);
}

}  // namespace

TEST(RoundNumbers, EachRoundFunctionTakesOnlyItsRounds) {
    equi eq(1);
    for (uint32_t r : {0u, 2u, 9u}) EXPECT_THROW(eq.digitodd(r, 0), std::logic_error) << r;
    for (uint32_t r : {0u, 1u, 10u}) EXPECT_THROW(eq.digiteven(r, 0), std::logic_error) << r;
}

#include "cpu_plover/equi_miner.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "cpu_plover/leaf_hasher.h"
#include "solvers/equihash_input.h"
#include "solvers/huge_page_memory.h"

namespace plover {

namespace {

constexpr uint32_t BUCKETWORDS = NSLOTS * SLOTWORDS;
constexpr uint32_t PAIR_BUFFER = 2048;  // pairs of one bucket held before they are written
constexpr uint32_t PAIR_RUN = 4;        // pairs gathered per entry without a loop test

// The tree word's fields.
inline uint32_t tree_bucket(tree_t t) {
    return t >> 20;
}
inline uint32_t tree_slot0(tree_t t) {
    return (t >> 10) & 0x3ff;
}
inline uint32_t tree_slot1(tree_t t) {
    return t & 0x3ff;
}
inline tree_t make_tree(uint32_t bucket, uint32_t s0, uint32_t s1) {
    return bucket << 20 | s0 << 10 | s1;
}

// Canonical order: the half with the smaller first index comes first.
inline void order_halves(uint32_t* indices, uint32_t half) {
    if (indices[half] < indices[0]) std::swap_ranges(indices, indices + half, indices + half);
}

// out = a ^ b over N 32-bit words, two at a time where it can: the same bytes
// as word by word, in half the operations.
template <uint32_t N>
inline void xor_words(uint32_t* out, const uint32_t* a, const uint32_t* b) {
    uint32_t w = 0;
    for (; w + 2 <= N; w += 2) {
        uint64_t x, y;
        std::memcpy(&x, a + w, 8);
        std::memcpy(&y, b + w, 8);
        x ^= y;
        std::memcpy(out + w, &x, 8);
    }
    if (w < N) out[w] = a[w] ^ b[w];
}

// Working data of one bucket pass, kept on the round function's stack.
struct class_table {
    uint16_t count[NCLASSES];
    uint16_t slots[NCLASSES][CLASS_SIZE];
    void clear() { std::memset(count, 0, sizeof count); }
};

}  // namespace

bool htalloc::alloctrees() {
    even_heap = static_cast<uint32_t*>(huge_page_allocate(HEAP_BYTES));
    odd_heap = static_cast<uint32_t*>(huge_page_allocate(HEAP_BYTES));
    if (even_heap == nullptr || odd_heap == nullptr) {
        dealloctrees();
        return false;
    }
    for (uint32_t j = 0; j < 5; j++) even_columns[j] = even_heap + j;
    for (uint32_t j = 0; j < 4; j++) odd_columns[j] = odd_heap + j;
    return true;
}

void htalloc::dealloctrees() {
    huge_page_release(even_heap, HEAP_BYTES);
    huge_page_release(odd_heap, HEAP_BYTES);
    *this = htalloc();
}

equi::equi(uint32_t threads) : thread_count(threads) {
    std::memset(&base_state, 0, sizeof base_state);
    if (threads == 0) throw std::runtime_error("cpu_plover: the solver needs at least one thread");
    if (plover_barrier_init(&round_barrier, nullptr, threads) != 0)
        throw std::runtime_error("cpu_plover: cannot set up the round barrier");
    heaps.alloctrees();
    slot_counts = static_cast<uint32_t(*)[NBUCKETS]>(std::calloc(2, sizeof *slot_counts));
    proofs = static_cast<uint32_t(*)[PROOFSIZE]>(std::calloc(MAXSOLS, sizeof *proofs));
    if (heaps.even_heap == nullptr || slot_counts == nullptr || proofs == nullptr) {
        release();
        throw std::runtime_error("cpu_plover: cannot allocate the solver memory (144 MiB)");
    }
}

equi::~equi() {
    release();
}

void equi::release() {
    heaps.dealloctrees();
    std::free(slot_counts);
    std::free(proofs);
    slot_counts = nullptr;
    proofs = nullptr;
    plover_barrier_destroy(&round_barrier);
}

void equi::setstate(const char* header, size_t header_len, const char* nonce, size_t nonce_len) {
    equihash_input_state(&base_state, header, header_len, nonce, nonce_len);
    proof_count = 0;
    std::memset(slot_counts, 0, 2 * sizeof *slot_counts);
}

void equi::digit0(uint32_t id) {
    uint32_t* const heap = heaps.even_columns[0];
    uint32_t* const counts = slot_counts[0];
    const bool shared = thread_count > 1;
    const leaf_hasher hasher(base_state);
    auto store = [&](uint32_t block, const uint8_t* digest) {
        for (uint32_t half = 0; half < 2; half++) {
            const uint8_t* hash = digest + half * HASHBYTES;
            const uint32_t bucket = uint32_t(hash[0]) << 4 | hash[1] >> 4;
            const uint32_t slot = bump(counts[bucket], shared);
            if (slot >= NSLOTS) {
                bump(bucket_overflows, shared);
                continue;
            }
            uint32_t* entry = heap + bucket * BUCKETWORDS + slot * SLOTWORDS;
            entry[0] = 2 * block + half;
            // Byte 1 stays: its low nibble starts the class of round 1.
            std::memcpy(entry + 1, hash + 1, HASHBYTES - 1);
        }
    };
    // Two block indices per digest call; they are stored in ascending order,
    // as if hashed one by one.
    uint8_t digest_a[DIGESTBYTES], digest_b[DIGESTBYTES];
    uint32_t block = id;
    for (; block + thread_count < NBLOCKS; block += 2 * thread_count) {
        hasher.digest2(block, block + thread_count, digest_a, digest_b, DIGESTBYTES);
        store(block, digest_a);
        store(block + thread_count, digest_b);
    }
    if (block < NBLOCKS) {
        hasher.digest(block, digest_a, DIGESTBYTES);
        store(block, digest_a);
    }
}

template <uint32_t R>
void equi::collide(uint32_t id) {
    constexpr uint32_t PREV_BYTES = hashsize(R - 1);
    constexpr uint32_t PREV_WORDS = hashwords(PREV_BYTES);
    constexpr uint32_t START = 4 * PREV_WORDS - PREV_BYTES;  // previous round's start offset
    constexpr uint32_t WORDS = hashwords(hashsize(R));
    constexpr uint32_t DROP = PREV_WORDS - WORDS;
    constexpr bool ODD = R % 2 == 1;
    static_assert(R / 2 + 1 + WORDS <= SLOTWORDS, "a round's words fit in its slot");

    const uint32_t* const in =
        ODD ? heaps.even_columns[(R - 1) / 2] : heaps.odd_columns[(R - 1) / 2];
    uint32_t* const out = ODD ? heaps.odd_columns[R / 2] : heaps.even_columns[R / 2];
    uint32_t* const in_counts = slot_counts[(R - 1) % 2];
    uint32_t* const out_counts = slot_counts[R % 2];
    const bool shared = thread_count > 1;
    const uint32_t step = thread_count;
    class_table table{};  // stale list entries are read (not used) by the fixed run
    // The pairs of a bucket, s0 << 16 | s1, in the order they are found. Most
    // classes hold few entries, so the pairs of a new entry are gathered by a
    // fixed run of PAIR_RUN steps instead of a loop whose length the processor
    // cannot guess; the pairs are then written out in one predictable pass.
    uint32_t pairs[PAIR_BUFFER];
    uint32_t npairs = 0;
    const uint32_t* entries = nullptr;
    uint32_t bucket = 0;

    auto flush = [&] {
        for (uint32_t p = 0; p < npairs; p++) {
            const uint32_t s0 = pairs[p] >> 16, s1 = pairs[p] & 0xffff;
            const uint32_t* const e0 = entries + s0 * SLOTWORDS;
            const uint32_t* const e1 = entries + s1 * SLOTWORDS;
            // Equal last words mostly mean a pair built twice from the same
            // leaves, which could only end in a proof with repeated indices.
            if (e0[PREV_WORDS] == e1[PREV_WORDS]) {
                bump(equal_tails, shared);
                continue;
            }
            const uint8_t* const x = reinterpret_cast<const uint8_t*>(e1 + 1);
            const uint8_t* const y = reinterpret_cast<const uint8_t*>(e0 + 1);
            const uint32_t next = ODD ? (uint32_t(x[START + 1] ^ y[START + 1]) & 0x0f) << 8 |
                                            (x[START + 2] ^ y[START + 2])
                                      : uint32_t(x[START + 1] ^ y[START + 1]) << 4 |
                                            (x[START + 2] ^ y[START + 2]) >> 4;
            const uint32_t slot = bump(out_counts[next], shared);
            if (slot >= NSLOTS) {
                bump(bucket_overflows, shared);
                continue;
            }
            uint32_t* const o = out + next * BUCKETWORDS + slot * SLOTWORDS;
            o[0] = make_tree(bucket, s0, s1);
            // The bucket's next slots go in the following line: fetch it now,
            // while this one is being written.
            __builtin_prefetch(o + 2 * SLOTWORDS, 1);
            xor_words<WORDS>(o + 1, e0 + 1 + DROP, e1 + 1 + DROP);
        }
        npairs = 0;
    };

    for (bucket = id; bucket < NBUCKETS; bucket += step) {
        table.clear();
        const uint32_t n = min(in_counts[bucket], NSLOTS);
        in_counts[bucket] = 0;
        entries = in + bucket * BUCKETWORDS;
        for (uint32_t s1 = 0; s1 < n; s1++) {
            const uint8_t* const x = reinterpret_cast<const uint8_t*>(entries + s1 * SLOTWORDS + 1);
            const uint32_t c = ODD ? (x[START] & 0x0f) << 4 | x[START + 1] >> 4 : x[START];
            const uint32_t k = table.count[c]++;
            if (k >= CLASS_SIZE) {
                bump(class_overflows, shared);
                continue;
            }
            uint16_t* const list = table.slots[c];
            list[k] = uint16_t(s1);
            if (npairs + CLASS_SIZE > PAIR_BUFFER) flush();
            // Entries past k in the list are stale; their pairs are written
            // but not counted.
            for (uint32_t i = 0; i < PAIR_RUN; i++)
                pairs[npairs + i] = uint32_t(list[i]) << 16 | s1;
            for (uint32_t i = PAIR_RUN; i < k; i++)
                pairs[npairs + i] = uint32_t(list[i]) << 16 | s1;
            npairs += k;
        }
        flush();
    }
}

void equi::collide_round(uint32_t r, uint32_t id) {
    using round_fn = void (equi::*)(uint32_t);
    static constexpr round_fn rounds[WK] = {
        nullptr,           &equi::collide<1>, &equi::collide<2>,
        &equi::collide<3>, &equi::collide<4>, &equi::collide<5>,
        &equi::collide<6>, &equi::collide<7>, &equi::collide<8>};
    (this->*rounds[r])(id);
}

void equi::digitodd(uint32_t r, uint32_t id) {
    if (r >= WK || r % 2 == 0)
        throw std::logic_error("cpu_plover: digitodd needs round 1, 3, 5 or 7");
    collide_round(r, id);
}

void equi::digiteven(uint32_t r, uint32_t id) {
    if (r >= WK || r == 0 || r % 2 == 1)
        throw std::logic_error("cpu_plover: digiteven needs round 2, 4, 6 or 8");
    collide_round(r, id);
}

void equi::digitK(uint32_t id) {
    const uint32_t* const in = heaps.even_columns[4];  // round 8: one hash word, start offset 0
    uint32_t* const counts = slot_counts[0];
    class_table table;
    for (uint32_t bucket = id; bucket < NBUCKETS; bucket += thread_count) {
        table.clear();
        const uint32_t n = min(counts[bucket], NSLOTS);
        counts[bucket] = 0;
        const uint32_t* const entries = in + bucket * BUCKETWORDS;
        for (uint32_t s1 = 0; s1 < n; s1++) {
            const uint32_t* const e1 = entries + s1 * SLOTWORDS;
            const uint8_t* const x = reinterpret_cast<const uint8_t*>(e1 + 1);
            const uint32_t c = (x[0] & 0x0f) << 4 | x[1] >> 4;
            const uint32_t k = table.count[c]++;
            if (k >= CLASS_SIZE) continue;
            table.slots[c][k] = uint16_t(s1);
            for (uint32_t i = 0; i < k; i++) {
                const uint32_t s0 = table.slots[c][i];
                // Here equal words are the point: the last 32 bits collide too.
                if (entries[s0 * SLOTWORDS + 1] == e1[1]) candidate(make_tree(bucket, s0, s1));
            }
        }
    }
}

bool equi::distinct_leaves(tree_t t) const {
    // Expands the tree level by level. Every tree word names one entry of its
    // round, so a word that shows up twice in one level means a subtree used
    // twice, hence a repeated index. Most candidates repeat a subtree high up,
    // so testing the small levels first spares listing them in full.
    uint32_t a[PROOFSIZE], b[PROOFSIZE];
    uint32_t* level = a;
    uint32_t* below = b;
    level[0] = t;
    uint32_t n = 1;
    for (uint32_t r = WK; r >= 1; r--) {
        const uint32_t* const column =
            (r - 1) % 2 == 0 ? heaps.even_columns[(r - 1) / 2] : heaps.odd_columns[(r - 1) / 2];
        for (uint32_t i = 0; i < n; i++) {
            const uint32_t* const entries = column + tree_bucket(level[i]) * BUCKETWORDS;
            below[2 * i] = entries[tree_slot0(level[i]) * SLOTWORDS];
            below[2 * i + 1] = entries[tree_slot1(level[i]) * SLOTWORDS];
        }
        n *= 2;
        std::swap(level, below);
        if (n <= 16) {
            for (uint32_t i = 1; i < n; i++)
                for (uint32_t j = 0; j < i; j++)
                    if (level[i] == level[j]) return false;
        }
    }
    // level now holds the 512 indices. std::sort works on the stack, where the C
    // library's qsort may take a heap buffer for 2 KiB.
    std::sort(level, level + PROOFSIZE);
    return std::adjacent_find(level, level + PROOFSIZE) == level + PROOFSIZE;
}

void equi::candidate(tree_t t) {
    if (!distinct_leaves(t)) return;
    const uint32_t s = bump(proof_count, thread_count > 1);
    if (s < MAXSOLS) listindices1(WK, t, proofs[s]);
}

// An even round's entries pair slots of the odd heap, and the other way round.
void equi::listindices0(uint32_t r, tree_t t, uint32_t* indices) const {
    if (r == 0) {
        indices[0] = t;
        return;
    }
    const uint32_t* const entries = heaps.odd_columns[(r - 1) / 2] + tree_bucket(t) * BUCKETWORDS;
    const uint32_t half = 1u << (r - 1);
    listindices1(r - 1, entries[tree_slot0(t) * SLOTWORDS], indices);
    listindices1(r - 1, entries[tree_slot1(t) * SLOTWORDS], indices + half);
    order_halves(indices, half);
}

void equi::listindices1(uint32_t r, tree_t t, uint32_t* indices) const {
    const uint32_t* const entries = heaps.even_columns[(r - 1) / 2] + tree_bucket(t) * BUCKETWORDS;
    const uint32_t half = 1u << (r - 1);
    listindices0(r - 1, entries[tree_slot0(t) * SLOTWORDS], indices);
    listindices0(r - 1, entries[tree_slot1(t) * SLOTWORDS], indices + half);
    order_halves(indices, half);
}

}  // namespace plover

#ifndef MORAINE_CPU_PLOVER_EQUI_MINER_H
#define MORAINE_CPU_PLOVER_EQUI_MINER_H

// Equihash(200,9) by bucket sort (Wagner's algorithm), in plain scalar code.
// Entries live in two heaps of fixed slots addressed by (bucket, slot); every
// round reads one heap and writes the other, and each round's tree word stays
// in place inside its slot so the index lists can be rebuilt at the end.

#include <cstddef>
#include <cstdint>

#include "core/blake2b.h"
#include "cpu_plover/round_barrier.h"

namespace plover {

constexpr uint32_t WN = 200;
constexpr uint32_t WK = 9;
constexpr uint32_t DIGITBITS = WN / (WK + 1);  // 20; also the collision bit length
constexpr uint32_t NBLOCKS = 1u << DIGITBITS;  // one BLAKE2b digest gives two hashes
constexpr uint32_t NHASHES = 2 * NBLOCKS;
constexpr uint32_t HASHBYTES = 25;
constexpr uint32_t DIGESTBYTES = 2 * HASHBYTES;
constexpr uint32_t NBUCKETS = 4096;  // first 12 bits of a digit
constexpr uint32_t NCLASSES = 256;   // last 8 bits of a digit
constexpr uint32_t CLASS_SIZE = 16;  // entries kept per class and bucket
constexpr uint32_t NSLOTS = 658;     // slots per bucket (a tree word's fields could hold 1024)
constexpr uint32_t SLOTWORDS = 7;    // tree word plus up to six hash words
constexpr uint32_t PROOFSIZE = 1u << WK;
constexpr uint32_t MAXSOLS = 8;

constexpr size_t HEAP_WORDS = size_t(NBUCKETS) * NSLOTS * SLOTWORDS;
constexpr size_t HEAP_BYTES = HEAP_WORDS * sizeof(uint32_t);  // 75,464,704
// All that one equi obtains: both heaps, two rows of slot counters and the proofs.
constexpr size_t STATE_BYTES =
    2 * HEAP_BYTES + 2 * NBUCKETS * sizeof(uint32_t) + MAXSOLS * PROOFSIZE * sizeof(uint32_t);

inline constexpr uint32_t min(uint32_t a, uint32_t b) {
    return a < b ? a : b;
}
// Hash bytes still to collide after round r, and the 32-bit words they take.
inline constexpr uint32_t hashsize(uint32_t r) {
    return (WN - DIGITBITS * r - 5) >> 3;
}
inline constexpr uint32_t hashwords(uint32_t bytes) {
    return (bytes + 3) >> 2;
}

// tree = bucket << 20 | earlier slot << 10 | later slot; in round 0 the hash index.
using tree_t = uint32_t;

struct htalloc {
    uint32_t* even_heap = nullptr;  // rounds 0, 2, 4, 6, 8
    uint32_t* odd_heap = nullptr;   // rounds 1, 3, 5, 7
    // Round 2j (2j + 1) addresses its slots through even (odd) column j: the
    // round's tree word is word j of the slot, its hash words follow.
    uint32_t* even_columns[5] = {};
    uint32_t* odd_columns[4] = {};

    // Obtains both zero-filled heaps; false (and nothing held) when it cannot.
    bool alloctrees();
    void dealloctrees();
};

class equi {
  public:
    // Sets up the barrier (trip count = threads) and the zero-filled areas.
    // Throws std::runtime_error, holding nothing, for a thread count of 0, a
    // barrier that cannot be set up or memory that cannot be obtained.
    explicit equi(uint32_t threads);
    ~equi();
    equi(const equi&) = delete;
    equi& operator=(const equi&) = delete;

    // Readies the object for a new header and nonce: hashes the Equihash input
    // into base_state and clears the proof count and both slot counter rows.
    // Heaps need no clearing: a round reads only slots written this solve.
    void setstate(const char* header, size_t header_len, const char* nonce, size_t nonce_len);

    void digit0(uint32_t id);
    void digitodd(uint32_t r, uint32_t id);
    void digiteven(uint32_t r, uint32_t id);
    void digitK(uint32_t id);
    void candidate(tree_t t);
    void listindices0(uint32_t r, tree_t t, uint32_t* indices) const;
    void listindices1(uint32_t r, tree_t t, uint32_t* indices) const;
    void reset_overflows() { class_overflows = equal_tails = bucket_overflows = 0; }

    blake2b_state base_state;
    htalloc heaps;
    uint32_t (*slot_counts)[NBUCKETS] = nullptr;  // 2 rows; an entry may pass NSLOTS
    uint32_t (*proofs)[PROOFSIZE] = nullptr;      // MAXSOLS proofs, canonical order
    uint32_t proof_count = 0;                     // candidates that passed the duplicate check
    uint32_t thread_count = 0;
    uint32_t class_overflows = 0;
    uint32_t equal_tails = 0;
    uint32_t bucket_overflows = 0;
    plover_barrier_t round_barrier;

  private:
    template <uint32_t R>
    void collide(uint32_t id);
    void collide_round(uint32_t r, uint32_t id);
    // True when the 512 indices of a final tree are all different.
    bool distinct_leaves(tree_t t) const;
    // Several threads share the counters only in the multi-threaded driver. The
    // flag is passed in from a local so that the hot loops need not reload it
    // after every store through a counter.
    static uint32_t bump(uint32_t& counter, bool shared) {
        return shared ? __atomic_fetch_add(&counter, 1u, __ATOMIC_RELAXED) : counter++;
    }
    void release();
};

}  // namespace plover

#endif

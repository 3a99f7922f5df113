#include "cpu_plover/worker.h"

#include <cstdio>

namespace plover {

void barrier(plover_barrier_t* round_barrier) {
    plover_barrier_wait(round_barrier);
}

void* worker(void* vp) {
    thread_ctx* const tp = static_cast<thread_ctx*>(vp);
    equi* const eq = tp->eq;
    const bool first = tp->id == 0;
    // Counter resets and prints by thread 0 sit between two barriers, when no
    // other thread is inside a round.
    if (first) std::printf("Digit 0\n");
    barrier(&eq->round_barrier);
    eq->digit0(tp->id);
    barrier(&eq->round_barrier);
    if (first) eq->reset_overflows();
    barrier(&eq->round_barrier);
    for (uint32_t r = 1; r < WK; r++) {
        if (first) std::printf("Digit %u", r);
        barrier(&eq->round_barrier);
        if (r % 2 == 1)
            eq->digitodd(r, tp->id);
        else
            eq->digiteven(r, tp->id);
        barrier(&eq->round_barrier);
        if (first) {
            std::printf(" x%u b%u h%u\n", eq->class_overflows, eq->bucket_overflows,
                        eq->equal_tails);
            eq->reset_overflows();
        }
        barrier(&eq->round_barrier);
    }
    if (first) std::printf("Digit %u\n", WK);
    eq->digitK(tp->id);
    barrier(&eq->round_barrier);
    return nullptr;
}

}  // namespace plover

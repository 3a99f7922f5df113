#ifndef MORAINE_CPU_PLOVER_ROUND_BARRIER_H
#define MORAINE_CPU_PLOVER_ROUND_BARRIER_H

#include <pthread.h>

namespace plover {

// A reusable thread barrier for the multi-threaded round driver. It has its own
// names so that it never collides with the platform's pthread_barrier_*; unlike
// those, the last arrival of a cycle gets 1 and the others 0.
struct plover_barrier_t {
    pthread_mutex_t mutex;
    pthread_cond_t condition;
    int count;       // threads arrived in the current cycle
    int trip_count;  // threads per cycle
    unsigned cycle;  // completed cycles; a waiter leaves once it changes
};

// 0 on success; -1 with errno EINVAL for count 0, -1 when the mutex or the
// condition cannot be set up (nothing is left initialised then). attr is ignored.
int plover_barrier_init(plover_barrier_t* barrier, const int* attr, unsigned count);
// Destroys the condition, then the mutex; 0.
int plover_barrier_destroy(plover_barrier_t* barrier);
// Blocks until trip_count threads have arrived in this cycle; 1 for the thread
// that completed the cycle, 0 for the others.
int plover_barrier_wait(plover_barrier_t* barrier);

}  // namespace plover

#endif

#ifndef MORAINE_CPU_PLOVER_WORKER_H
#define MORAINE_CPU_PLOVER_WORKER_H

#include <pthread.h>

#include <cstdint>

#include "cpu_plover/equi_miner.h"

namespace plover {

// What one thread of the round driver gets.
struct thread_ctx {
    uint32_t id;
    pthread_t thread;
    equi* eq;
};

// Waits on the rounds' barrier; the result is of no use to the driver.
void barrier(plover_barrier_t* round_barrier);

// Thread body (for pthread_create) running every round as thread ctx->id of
// eq->thread_count, in lock step with the others. The equi must have its
// base state set and its counters clear (equi::setstate). Thread 0 prints the
// round numbers and overflow counts to standard output. Returns null.
void* worker(void* ctx);

}  // namespace plover

#endif

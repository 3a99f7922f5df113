#include "cpu_plover/round_barrier.h"

#include <cerrno>
#include <climits>

namespace plover {

int plover_barrier_init(plover_barrier_t* barrier, const int* /*attr*/, unsigned count) {
    if (count == 0 || count > static_cast<unsigned>(INT_MAX)) {
        errno = EINVAL;
        return -1;
    }
    if (pthread_mutex_init(&barrier->mutex, nullptr) != 0) return -1;
    if (pthread_cond_init(&barrier->condition, nullptr) != 0) {
        pthread_mutex_destroy(&barrier->mutex);
        return -1;
    }
    barrier->count = 0;
    barrier->trip_count = static_cast<int>(count);
    barrier->cycle = 0;
    return 0;
}

int plover_barrier_destroy(plover_barrier_t* barrier) {
    pthread_cond_destroy(&barrier->condition);
    pthread_mutex_destroy(&barrier->mutex);
    return 0;
}

int plover_barrier_wait(plover_barrier_t* barrier) {
    pthread_mutex_lock(&barrier->mutex);
    if (++barrier->count < barrier->trip_count) {
        const unsigned cycle = barrier->cycle;
        // Spurious wake-ups leave the cycle number unchanged: wait again.
        while (cycle == barrier->cycle) pthread_cond_wait(&barrier->condition, &barrier->mutex);
        pthread_mutex_unlock(&barrier->mutex);
        return 0;
    }
    barrier->count = 0;
    ++barrier->cycle;
    pthread_cond_broadcast(&barrier->condition);
    pthread_mutex_unlock(&barrier->mutex);
    return 1;
}

}  // namespace plover

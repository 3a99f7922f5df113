#ifndef MORAINE_LIBSTRATUM_MINERTHREADSTATE_H
#define MORAINE_LIBSTRATUM_MINERTHREADSTATE_H

#include <atomic>
#include <boost/signals2.hpp>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "core/arith_uint256.h"
#include "core/block.h"

class ZcashJob;

// What a worker needs of a job.
struct WorkerJob {
    CBlockHeader header;
    std::string jobId;
    std::string time;
    size_t extranonceLength = 0;
    arith_uint256 nonceIncrement;
    arith_uint256 target;
    uint64_t connection = 0;
};

// What a worker shares with its job slot. It lives as long as either uses it:
// the slot is tracked through the shared pointer that owns this state.
struct MinerThreadState {
    explicit MinerThreadState(int index = 0) : index(index) {}

    // The slot, on the thread that emits the job signal: copy the job and raise
    // work-ready (a solve in progress runs to its end), or for null, pause.
    void onNewJob(const ZcashJob* job);
    // The worker, at its poll: when a job waits and no pause came after it,
    // takes it into `job`, clears work-ready and cancel, and returns true. One
    // step under `mutex`, so a pause that comes meanwhile cannot be lost.
    bool takeJob(WorkerJob& job);

    int index;  // the worker's index, for its log prefix

    // The latest job; written by the slot, read by the worker, both under `mutex`.
    std::mutex mutex;
    WorkerJob latest;

    std::atomic<bool> workReady{false};  // a new job waits to be taken
    std::atomic<bool> cancel{false};     // the running solve should stop
    std::atomic<bool> pause{false};      // the pool connection is down

    boost::signals2::scoped_connection connection;
};

#endif

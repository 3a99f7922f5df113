#include <boost/log/trivial.hpp>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/serialize.h"
#include "core/streams.h"
#include "libstratum/MinerThreadState.h"
#include "libstratum/ZcashStratum.h"
#include "libstratum/end_process.h"
#include "libstratum/printable.h"
#include "libstratum/speed.h"
#include "solvers/proof_helpers.h"

namespace {

// Worker i owns the nonces whose bits from 152 up read i.
const int kWorkerIndexBit = 152;

std::string worker_prefix(int pos) {
    return "miner#" + std::to_string(pos) + " | ";
}

// A worker cannot recover from a failed solver, and the other threads keep
// using shared objects: log, flush, and leave without running destructors.
[[noreturn]] void end_process_after(const std::string& prefix, const char* what) {
    BOOST_LOG_TRIVIAL(error) << prefix << what;
    end_process(1);
}

// One pass's private copy of the job, taken in one step under the worker's mutex.
struct Snapshot : WorkerJob {
    arith_uint256 counter;
    arith_uint256 end;
};

}  // namespace

void MinerThreadState::onNewJob(const ZcashJob* job) {
    std::lock_guard<std::mutex> lock(mutex);
    if (job) {
        BOOST_LOG_TRIVIAL(debug) << worker_prefix(index) << "Loading new job #"
                                 << stratum_text::printable(job->jobId);
        latest.jobId = job->jobId;
        latest.time = job->time;
        latest.header = job->header;
        latest.extranonceLength = job->extranonceLength;
        latest.nonceIncrement = job->nonceIncrement;
        latest.target = job->target;
        latest.connection = job->connection;
        pause = false;
        workReady = true;
    } else {
        workReady = false;
        cancel = true;
        pause = true;
    }
}

bool MinerThreadState::takeJob(WorkerJob& job) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!workReady || pause) return false;
    workReady = false;
    cancel = false;
    job = latest;
    return true;
}

void ZcashMinerThread(ZcashMiner* miner, int /*size*/, int pos, ISolver* solver,
                      std::shared_ptr<MinerThreadState> state) {
    const std::string prefix = worker_prefix(pos);
    std::atomic<bool>& active = miner->threadActive[pos];

    try {
        BOOST_LOG_TRIVIAL(info) << prefix << "Starting thread #" << pos << " (" << solver->getname()
                                << ") " << solver->getdevinfo();
        solver->start();

        Snapshot job;
        uint256 nonce;  // the nonce of the running solve
        auto cancel_requested = [&state]() { return state->cancel.load(); };
        auto hash_done = []() { speed.AddHash(); };
        auto solution_found = [&](const std::vector<uint32_t>& indices, size_t n,
                                  const unsigned char* bytes) {
            job.header.nNonce = nonce;
            job.header.nSolution = solution_bytes(indices, n, bytes);
            speed.AddSolution();

            BOOST_LOG_TRIVIAL(debug) << prefix << "Checking solution against target...";
            const uint256 hash = job.header.GetHash();
            // A share is a hash that, as a number, does not exceed the target.
            if (UintToArith256(hash).CompareTo(job.target) <= 0) {
                BOOST_LOG_TRIVIAL(debug)
                    << prefix << "Found solution with header hash: " << hash.ToString();
                EquihashSolution solution(nonce, job.time, job.extranonceLength,
                                          job.header.nSolution, job.connection);
                miner->submitSolution(solution, job.jobId);
            } else {
                BOOST_LOG_TRIVIAL(debug) << prefix << "Too large: " << hash.ToString();
            }
        };

        bool stopping = !active;
        while (!stopping) {
            std::this_thread::sleep_for(miner->pollInterval);

            if (state->takeJob(job)) {
                const arith_uint256 base = UintToArith256(job.header.nNonce);
                job.counter = base | (arith_uint256(static_cast<uint64_t>(pos)) << kWorkerIndexBit);
                job.end = base | (arith_uint256(static_cast<uint64_t>(pos) + 1) << kWorkerIndexBit);
                // Only the nonce changes between solves of one pass.
                CDataStream prefixStream(SER_NETWORK, PROTOCOL_VERSION);
                job.header.SerializePrefix(prefixStream);
                const std::string headerPrefix = prefixStream.str();

                for (;;) {
                    BOOST_LOG_TRIVIAL(debug)
                        << prefix
                        << "Running Equihash solver with nNonce = " << job.counter.ToString();
                    nonce = ArithToUint256(job.counter);
                    solver->solve(headerPrefix.data(),
                                  static_cast<unsigned int>(headerPrefix.size()),
                                  reinterpret_cast<const char*>(nonce.begin()), nonce.size(),
                                  cancel_requested, solution_found, hash_done);
                    if (!active) {
                        stopping = true;
                        break;
                    }
                    job.counter += job.nonceIncrement;
                    if (job.counter == job.end) break;
                    if (state->workReady) {
                        BOOST_LOG_TRIVIAL(debug)
                            << prefix << "New work received, dropping current work";
                        break;
                    }
                    if (state->pause) {
                        BOOST_LOG_TRIVIAL(debug) << prefix << "Mining paused";
                        break;
                    }
                }
            }
            if (!active) stopping = true;
        }
    } catch (const std::exception& e) {
        end_process_after(prefix, e.what());
    }

    try {
        solver->stop();
    } catch (const std::runtime_error& e) {
        BOOST_LOG_TRIVIAL(error) << prefix << e.what();
    }
    BOOST_LOG_TRIVIAL(info) << prefix << "Thread #" << pos << " ended (" << solver->getname()
                            << ")";
    state->connection.disconnect();
}

#ifndef MORAINE_LIBSTRATUM_ZCASHSTRATUM_H
#define MORAINE_LIBSTRATUM_ZCASHSTRATUM_H

#include <atomic>
#include <boost/signals2.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/arith_uint256.h"
#include "core/block.h"
#include "core/uint256.h"
#include "libstratum/json.h"
#include "solvers/ISolver.h"

struct EquihashSolution;

// One pool job, as parsed from the parameters of "mining.notify".
class ZcashJob {
  public:
    std::string jobId;
    CBlockHeader header;          // nNonce holds the extranonce; nSolution is empty
    std::string time;             // the header's time as the pool sent it (8 hex digits)
    size_t extranonceLength = 0;  // in hex digits
    arith_uint256 nonceIncrement;
    arith_uint256 target;  // zero until setTarget
    bool clean = false;
    // The pool connection the job came on, set by the client: its shares go
    // out on that connection only (it fixed the extranonce).
    uint64_t connection = 0;

    // The share target from the reversed-byte hex text of "mining.set_target";
    // an empty text means the easy default target.
    void setTarget(std::string target);
    // A deep copy, owned by the caller.
    ZcashJob* clone() const;
    // The four quoted "mining.submit" parameters of a share: job id, time,
    // the worker's part of the nonce, and the CompactSize-prefixed solution.
    std::string getSubmission(const EquihashSolution* solution);
};

// One share found by a worker, valid for the duration of the solution callback.
struct EquihashSolution {
    uint256 nonce;     // the full nonce the solver was called with
    std::string time;  // the job's time text
    size_t extranonceLength;
    std::vector<unsigned char> solution;  // minimal form, 1344 bytes
    uint64_t connection;                  // the job's pool connection

    EquihashSolution(uint256 n, std::string t, size_t l, std::vector<unsigned char> s,
                     uint64_t c = 0)
        : nonce(n), time(std::move(t)), extranonceLength(l), solution(std::move(s)), connection(c) {}
};

// New jobs (or null, meaning pause) to every worker. Slots run on the emitting thread.
typedef boost::signals2::signal<void(const ZcashJob*)> NewJob_t;

// Called on a worker thread for every share: the solution and its job id.
typedef std::function<bool(const EquihashSolution&, const std::string&)> SolutionCallback;

class ZcashMiner;
struct MinerThreadState;

// The body of worker thread `pos`: runs `solver` over the worker's nonce range
// of each job that reaches `state` through the miner's job signal.
void ZcashMinerThread(ZcashMiner* miner, int size, int pos, ISolver* solver,
                      std::shared_ptr<MinerThreadState> state);

// The miner: keeps the pool's extranonce, parses jobs and runs one worker
// thread per solver. It does not own the solvers.
class ZcashMiner {
  public:
    static constexpr std::chrono::milliseconds kDefaultPollInterval{1000};

    explicit ZcashMiner(const std::vector<ISolver*>& solvers,
                        std::chrono::milliseconds pollInterval = kDefaultPollInterval);
    ~ZcashMiner();

    ZcashMiner(const ZcashMiner&) = delete;
    ZcashMiner& operator=(const ZcashMiner&) = delete;

    std::string userAgent();

    // Starts one worker per solver, CPU solvers first; stops running workers first.
    void start();
    // Ends every worker after its current solve and joins them.
    void stop();
    bool isMining() const { return mining.load(); }

    // The extranonce in hex. Throws std::logic_error for one that is not an
    // even number of hex digits or is longer than 38 digits (it would reach
    // into the worker index bits at bit 152); nothing changes then.
    void setServerNonce(const std::string& extranonce);
    // A new job from the "mining.notify" params, owned by the caller. Throws
    // std::logic_error for malformed params and std::runtime_error for
    // parameters of the wrong JSON type.
    ZcashJob* parseJob(const json_spirit::Array& params);
    // Hands the job to every worker before returning; null pauses them all.
    // The job is copied: the caller may release it afterwards.
    void setJob(const ZcashJob* job);

    void onSolutionFound(const SolutionCallback callback);
    // Hands a share to the solution callback (its result is not used) and
    // counts it; the workers call it for every share.
    void submitSolution(const EquihashSolution& solution, const std::string& jobId);
    void acceptedSolution(bool stale);
    void rejectedSolution(bool stale);
    void failedSolution();

  private:
    friend void ZcashMinerThread(ZcashMiner* miner, int size, int pos, ISolver* solver,
                                 std::shared_ptr<MinerThreadState> state);

    void stopLocked();
    void connectWorker(const std::shared_ptr<MinerThreadState>& state);

    int nThreads;
    std::unique_ptr<std::vector<std::thread>> threads;  // present from start to stop
    uint256 extranonce;
    size_t extranonceLength;
    arith_uint256 nonceIncrement;
    SolutionCallback solutionCallback;
    std::atomic<bool> mining;
    std::vector<ISolver*> solvers;
    NewJob_t job_signal;
    std::unique_ptr<std::atomic<bool>[]> threadActive;  // present from start to stop
    std::chrono::milliseconds pollInterval;
    std::mutex startStopMutex;  // start and stop come from two threads
};

#endif

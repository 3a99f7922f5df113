#include "libstratum/ZcashStratum.h"

#include <algorithm>
#include <boost/log/trivial.hpp>
#include <cerrno>
#include <cstdlib>
#include <ios>
#include <stdexcept>

#include "core/serialize.h"
#include "core/streams.h"
#include "core/utilstrencodings.h"
#include "libstratum/MinerThreadState.h"
#include "libstratum/printable.h"
#include "libstratum/share_parts.h"
#include "libstratum/speed.h"

namespace {
// The target a clean job gets when the pool has sent none.
const char* const kDefaultTarget =
    "0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f";
// The worker index starts at bit 152 (byte 19) of the nonce.
const size_t kMaxExtranonceDigits = 38;
const unsigned long long kSupportedVersionField = 0x04000000ULL;
}  // namespace

void ZcashJob::setTarget(std::string t) {
    if (t.empty()) {
        BOOST_LOG_TRIVIAL(debug) << "miner | New job but no server target, assuming powLimit";
        t = kDefaultTarget;
    }
    target = UintToArith256(uint256S(t));
}

ZcashJob* ZcashJob::clone() const {
    return new ZcashJob(*this);
}

std::string ZcashJob::getSubmission(const EquihashSolution* solution) {
    const stratum_text::ShareParts parts =
        stratum_text::shareParts(solution->nonce, solution->solution, extranonceLength);
    return "\"" + jobId + "\",\"" + time + "\",\"" + parts.nonce + "\",\"" + parts.solution + "\"";
}

ZcashMiner::ZcashMiner(const std::vector<ISolver*>& solvers_,
                       std::chrono::milliseconds pollInterval_)
    : nThreads(static_cast<int>(solvers_.size())),
      extranonceLength(0),
      // Until the pool sends an extranonce the whole nonce is ours: step 1.
      nonceIncrement(1),
      mining(false),
      solvers(solvers_),
      pollInterval(pollInterval_) {}

ZcashMiner::~ZcashMiner() {
    stop();
}

std::string ZcashMiner::userAgent() {
    return "moraine/0.5c";
}

void ZcashMiner::start() {
    std::lock_guard<std::mutex> lock(startStopMutex);
    if (threads) stopLocked();

    // The global logger is made on first use; make it here rather than in
    // several workers at once.
    boost::log::trivial::logger::get();

    mining = true;
    threads.reset(new std::vector<std::thread>());
    threads->reserve(static_cast<size_t>(nThreads));
    threadActive.reset(new std::atomic<bool>[static_cast<size_t>(nThreads)]);
    for (int i = 0; i < nThreads; ++i) threadActive[i] = false;

    // Stable, so solvers of one kind keep their order and worker indices are
    // the same from run to run.
    std::stable_sort(solvers.begin(), solvers.end(), [](ISolver* a, ISolver* b) {
        return static_cast<int>(a->GetType()) < static_cast<int>(b->GetType());
    });

    for (int i = 0; i < nThreads; ++i) {
        // The slot is connected before the thread exists, so a job emitted
        // right after start() returns is never missed.
        auto state = std::make_shared<MinerThreadState>(i);
        connectWorker(state);
        threadActive[i] = true;
        threads->emplace_back(ZcashMinerThread, this, nThreads, i, solvers[i], state);
    }

    speed.Reset();
}

void ZcashMiner::stop() {
    std::lock_guard<std::mutex> lock(startStopMutex);
    stopLocked();
}

void ZcashMiner::stopLocked() {
    mining = false;
    if (!threads) return;
    // Every flag first, so all workers wind down at once.
    for (int i = 0; i < nThreads; ++i) threadActive[i] = false;
    for (std::thread& t : *threads)
        if (t.joinable()) t.join();
    threads.reset();
    threadActive.reset();
}

void ZcashMiner::connectWorker(const std::shared_ptr<MinerThreadState>& state) {
    MinerThreadState* raw = state.get();
    // Tracking keeps the state alive during a slot call and disconnects the slot
    // once the worker has released it.
    state->connection =
        job_signal.connect(NewJob_t::slot_type([raw](const ZcashJob* job) {
                               raw->onNewJob(job);
                           }).track_foreign(std::weak_ptr<MinerThreadState>(state)));
}

void ZcashMiner::setServerNonce(const std::string& n) {
    BOOST_LOG_TRIVIAL(info) << "miner | Extranonce is " << stratum_text::printable(n);
    // An empty extranonce is valid: the whole nonce is ours.
    if (n.size() > kMaxExtranonceDigits || (!n.empty() && !IsHex(n)))
        throw std::logic_error("ZcashMiner::setServerNonce(): Invalid extranonce \"" + n +
                               "\" (need an even number of hex digits, at most 38)");
    std::vector<unsigned char> bytes = ParseHex(n);
    bytes.resize(std::max<size_t>(bytes.size(), 32), 0);
    CDataStream stream(bytes, SER_NETWORK, PROTOCOL_VERSION);
    stream >> extranonce;
    extranonceLength = n.size();
    nonceIncrement = arith_uint256(1) << static_cast<int>(4 * extranonceLength);
}

ZcashJob* ZcashMiner::parseJob(const json_spirit::Array& params) {
    if (params.size() < 2) throw std::logic_error("Invalid job params");

    std::unique_ptr<ZcashJob> job(new ZcashJob());
    job->jobId = params[0].get_str();

    {
        const std::string& field = params[1].get_str();
        errno = 0;
        char* end = nullptr;
        const unsigned long long version = std::strtoull(field.c_str(), &end, 16);
        if (end == field.c_str() || errno == ERANGE || version != kSupportedVersionField)
            throw std::logic_error(
                "ZcashMiner::parseJob(): Invalid or unsupported block header version");
    }

    if (params.size() < 8) throw std::logic_error("Invalid job params");

    std::string hex;
    for (int i = 1; i <= 6; ++i) hex += params[i].get_str();
    hex += std::string(64, '0');  // nNonce
    hex += "00";                  // an empty nSolution
    try {
        CDataStream stream(ParseHex(hex), SER_NETWORK, PROTOCOL_VERSION);
        stream >> job->header;
    } catch (const std::ios_base::failure&) {
        throw std::logic_error("ZcashMiner::parseJob(): Invalid block header parameters");
    }

    job->time = params[5].get_str();
    job->clean = params[7].get_bool();

    job->header.nNonce = extranonce;
    job->extranonceLength = extranonceLength;
    job->nonceIncrement = nonceIncrement;
    return job.release();
}

void ZcashMiner::setJob(const ZcashJob* job) {
    job_signal(job);
}

void ZcashMiner::onSolutionFound(const SolutionCallback callback) {
    solutionCallback = callback;
}

void ZcashMiner::submitSolution(const EquihashSolution& solution, const std::string& jobId) {
    solutionCallback(solution, jobId);
    speed.AddShare();
}

void ZcashMiner::acceptedSolution(bool /*stale*/) {
    speed.AddShareOK();
}

void ZcashMiner::rejectedSolution(bool /*stale*/) {}

void ZcashMiner::failedSolution() {}

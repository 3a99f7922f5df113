#include "driver/benchmark.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/log/trivial.hpp>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/serialize.h"
#include "core/streams.h"
#include "core/uint256.h"
#include "libstratum/end_process.h"
#include "solvers/proof_helpers.h"

namespace {

// The queue of nonces is a count: each nonce is made when a thread takes it,
// so a large -b costs no memory. rand() is called under the lock only, which
// keeps the sequence in the order taken.
std::mutex benchmark_work;  // guards the two counts
int benchmark_queued = 0;   // nonces in this run
int benchmark_taken = 0;    // nonces handed out so far
std::atomic<int32_t> benchmark_solutions{0};

uint256 fixed_nonce() {
    uint256 nonce;
    nonce.begin()[31] = 1;
    return nonce;
}

uint256 random_nonce() {
    uint256 nonce;
    for (unsigned char& byte : nonce) byte = static_cast<unsigned char>(std::rand() & 0xff);
    return nonce;
}

const char* kind_name(SolverKind kind) {
    switch (kind) {
        case SolverKind::CPU:
            return "CPU";
        case SolverKind::CUDA:
            return "CUDA";
        case SolverKind::OPENCL:
            return "OPENCL";
    }
    return nullptr;
}

// Events per second; 0 when no time passed rather than inf or nan.
double per_second(double events, uint64_t elapsed_ms) {
    return elapsed_ms == 0 ? 0.0 : events * 1000.0 / static_cast<double>(elapsed_ms);
}

void count_solution(const CBlock& block, const uint256& nonce, const std::vector<uint32_t>& indices,
                    size_t size, const unsigned char* compressed) {
    CBlockHeader header = block.GetBlockHeader();
    header.nNonce = nonce;
    header.nSolution = solution_bytes(indices, size, compressed);
    BOOST_LOG_TRIVIAL(debug) << "Solution found, header = " << header.GetHash().ToString();
    ++benchmark_solutions;
}

}  // namespace

bool benchmark_solve_equihash(const CBlock& block, const char* header, unsigned int header_len,
                              ISolver* solver) {
    uint256 nonce;
    {
        std::lock_guard<std::mutex> lock(benchmark_work);
        if (benchmark_taken == benchmark_queued) return false;
        nonce = benchmark_taken++ == 0 ? fixed_nonce() : random_nonce();
    }
    BOOST_LOG_TRIVIAL(debug) << "Testing, nonce = " << nonce.ToString();

    solver->solve(
        header, header_len, reinterpret_cast<const char*>(nonce.begin()), nonce.size(),
        [] { return false; },
        [&block, &nonce](const std::vector<uint32_t>& indices, size_t size,
                         const unsigned char* compressed) {
            count_solution(block, nonce, indices, size, compressed);
        },
        [] {});
    return true;
}

void benchmark_thread(int index, ISolver* solver) {
    BOOST_LOG_TRIVIAL(debug) << "Thread #" << index << " started (" << solver->getname() << ")";
    try {
        CBlock block;
        CDataStream prefix(SER_NETWORK, PROTOCOL_VERSION);
        block.SerializePrefix(prefix);

        solver->start();
        while (benchmark_solve_equihash(block, prefix.data(),
                                        static_cast<unsigned int>(prefix.size()), solver)) {
        }
        solver->stop();
    } catch (const std::exception& e) {
        // The run cannot complete; a partial summary would mislead.
        BOOST_LOG_TRIVIAL(error) << e.what();
        end_process(1);
    }
    BOOST_LOG_TRIVIAL(debug) << "Thread #" << index << " ended (" << solver->getname() << ")";
}

void Solvers_doBenchmark(int iterations, const std::vector<ISolver*>& solvers,
                         const std::function<void()>& pause,
                         const BenchmarkThreadStart& start_thread) {
    std::srand(static_cast<unsigned int>(std::time(nullptr)));

    const int queued = std::max(iterations, 1);
    {
        std::lock_guard<std::mutex> lock(benchmark_work);
        benchmark_queued = queued;
        benchmark_taken = 0;
    }
    benchmark_solutions = 0;

    for (ISolver* solver : solvers) {
        if (const char* kind = kind_name(solver->GetType()))
            BOOST_LOG_TRIVIAL(info) << "Benchmarking " << kind << " worker (" << solver->getname()
                                    << ") " << solver->getdevinfo();
    }

    std::vector<std::thread> threads;
    threads.reserve(solvers.size());  // so no started thread is lost to a failed reallocation
    std::unique_lock<std::mutex> hold(benchmark_work);
    // The threads start their solvers while the queue is held back.
    try {
        for (size_t i = 0; i < solvers.size(); ++i)
            threads.push_back(start_thread
                                  ? start_thread(static_cast<int>(i), solvers[i])
                                  : std::thread(benchmark_thread, static_cast<int>(i), solvers[i]));
    } catch (...) {
        // Empty the queue first: the threads already running then find nothing
        // to take, instead of solving the whole run before the error shows.
        benchmark_queued = benchmark_taken;
        hold.unlock();
        for (std::thread& t : threads) t.join();
        throw;
    }
    if (pause)
        pause();
    else
        sleep(1);
    BOOST_LOG_TRIVIAL(info)
        << "Benchmark starting... this may take several minutes, please wait...";
    hold.unlock();
    const auto started = std::chrono::steady_clock::now();

    for (std::thread& t : threads) t.join();

    const auto finished = std::chrono::steady_clock::now();
    const uint64_t elapsed_ms = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(finished - started).count());
    int done;
    {
        std::lock_guard<std::mutex> lock(benchmark_work);
        done = benchmark_taken;
    }
    const int32_t solutions = benchmark_solutions;

    BOOST_LOG_TRIVIAL(info) << "Benchmark done!";
    BOOST_LOG_TRIVIAL(info) << "Total time : " << elapsed_ms << " ms";
    BOOST_LOG_TRIVIAL(info) << "Total iterations: " << done;
    BOOST_LOG_TRIVIAL(info) << "Total solutions found: " << solutions;
    BOOST_LOG_TRIVIAL(info) << "Speed: " << per_second(static_cast<double>(done), elapsed_ms)
                            << " I/s";
    BOOST_LOG_TRIVIAL(info) << "Speed: " << per_second(solutions, elapsed_ms) << " Sols/s";
}

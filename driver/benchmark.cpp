#include "driver/benchmark.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/log/trivial.hpp>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <deque>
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

std::mutex benchmark_work;             // guards benchmark_nonces
std::deque<uint256> benchmark_nonces;  // front first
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
        if (benchmark_nonces.empty()) return false;
        nonce = benchmark_nonces.front();
        benchmark_nonces.pop_front();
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
                         const std::function<void()>& pause) {
    std::srand(static_cast<unsigned int>(std::time(nullptr)));

    const int queued = std::max(iterations, 1);
    {
        std::lock_guard<std::mutex> lock(benchmark_work);
        benchmark_nonces.clear();
        benchmark_nonces.push_back(fixed_nonce());
        for (int i = 1; i < queued; ++i) benchmark_nonces.push_back(random_nonce());
    }
    benchmark_solutions = 0;

    for (ISolver* solver : solvers) {
        if (const char* kind = kind_name(solver->GetType()))
            BOOST_LOG_TRIVIAL(info) << "Benchmarking " << kind << " worker (" << solver->getname()
                                    << ") " << solver->getdevinfo();
    }

    std::vector<std::thread> threads;
    std::unique_lock<std::mutex> hold(benchmark_work);
    // The threads start their solvers while the queue is held back.
    try {
        for (size_t i = 0; i < solvers.size(); ++i)
            threads.emplace_back(benchmark_thread, static_cast<int>(i), solvers[i]);
    } catch (...) {
        // Let the threads already running finish, so none is left unjoined.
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
    size_t left;
    {
        std::lock_guard<std::mutex> lock(benchmark_work);
        left = benchmark_nonces.size();
    }
    const size_t done = static_cast<size_t>(queued) - left;
    const int32_t solutions = benchmark_solutions;

    BOOST_LOG_TRIVIAL(info) << "Benchmark done!";
    BOOST_LOG_TRIVIAL(info) << "Total time : " << elapsed_ms << " ms";
    BOOST_LOG_TRIVIAL(info) << "Total iterations: " << done;
    BOOST_LOG_TRIVIAL(info) << "Total solutions found: " << solutions;
    BOOST_LOG_TRIVIAL(info) << "Speed: " << per_second(static_cast<double>(done), elapsed_ms)
                            << " I/s";
    BOOST_LOG_TRIVIAL(info) << "Speed: " << per_second(solutions, elapsed_ms) << " Sols/s";
}

#ifndef MORAINE_DRIVER_BENCHMARK_H
#define MORAINE_DRIVER_BENCHMARK_H

#include <functional>
#include <thread>
#include <vector>

#include "core/block.h"
#include "solvers/ISolver.h"

// Starts the thread that runs benchmark_thread(index, solver).
using BenchmarkThreadStart = std::function<std::thread(int index, ISolver* solver)>;

// Runs `iterations` solves (at least one) of the fixed benchmark header over
// all solvers, one thread per solver, and logs the summary. The solvers stay
// owned by the caller. `pause` is the wait while the threads start their
// solvers (one second; tests pass a shorter one). A solver error logs its text
// and ends the process with status 1. When a thread cannot be started, its
// error (std::system_error) is thrown as soon as the threads already running
// have stopped their solvers, without solving any nonce. `start_thread`
// replaces the plain std::thread start (tests make it fail).
void Solvers_doBenchmark(int iterations, const std::vector<ISolver*>& solvers,
                         const std::function<void()>& pause = nullptr,
                         const BenchmarkThreadStart& start_thread = nullptr);

// The body of one benchmark thread.
void benchmark_thread(int index, ISolver* solver);

// Solves the next queued nonce; false when the queue was empty.
bool benchmark_solve_equihash(const CBlock& block, const char* header, unsigned int header_len,
                              ISolver* solver);

#endif

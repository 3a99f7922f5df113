#ifndef MORAINE_CPU_MARTEN_CPU_MARTEN_H
#define MORAINE_CPU_MARTEN_CPU_MARTEN_H

#include <cstdint>
#include <string>

#include "solvers/ISolver.h"
#include "solvers/Solver.h"

// The AVX / AVX2 Equihash(200,9) back-end: one whole solve per call on the
// calling thread, in one work area obtained by start and kept until stop.
// Solutions are handed over already in their 1344-byte minimal form.
struct cpu_marten {
    cpu_marten() = default;
    ~cpu_marten();  // releases a work area still held
    cpu_marten(const cpu_marten&) = delete;
    cpu_marten& operator=(const cpu_marten&) = delete;

    void* raw = nullptr;            // the block obtained by start; the only address released
    unsigned char* work = nullptr;  // where the core works: raw, which starts aligned for it
    int32_t use_avx2 = 0;

    // Throws std::runtime_error when the work area cannot be obtained; a second
    // start keeps the area already held.
    static void start(cpu_marten& device_context);
    static void stop(cpu_marten& device_context);
    // Throws std::runtime_error without a work area (no start, or after stop).
    static void solve(const char* header, unsigned int header_len, const char* nonce,
                      unsigned int nonce_len, CancelRequested cancel_requested,
                      SolutionFound solution_found, HashDone hash_done, cpu_marten& device_context);

    std::string getname() const { return use_avx2 ? "CPU-MARTEN-AVX2" : "CPU-MARTEN-AVX"; }
    std::string getdevinfo() const { return ""; }
};

// The pair of core routines of one variant; a seam for tests to run the
// back-end over a fake core.
struct marten_core {
    void (*prepare)(void* work, const void* input);
    int32_t (*solver)(void* work, uint32_t nonce_word);
};
const marten_core& marten_core_for(int32_t use_avx2);

// The body of cpu_marten::solve over the given core.
void marten_solve_with(const marten_core& core, const char* header, const char* nonce,
                       const CancelRequested& cancel_requested, const SolutionFound& solution_found,
                       const HashDone& hash_done, cpu_marten& device_context);

class CPUSolverMarten : public Solver<cpu_marten> {
  public:
    using Solver<cpu_marten>::Solver;
};

#endif

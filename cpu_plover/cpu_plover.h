#ifndef MORAINE_CPU_PLOVER_CPU_PLOVER_H
#define MORAINE_CPU_PLOVER_CPU_PLOVER_H

#include <memory>
#include <string>

#include "solvers/ISolver.h"
#include "solvers/Solver.h"

namespace plover {
class equi;
}

// The portable Equihash(200,9) back-end: one solve at a time on the calling
// thread. The solver state (about 144 MiB) is obtained by start, or by the first
// solve after a stop, kept between solves and released by stop.
struct cpu_plover {
    cpu_plover();
    ~cpu_plover();
    cpu_plover(const cpu_plover&) = delete;
    cpu_plover& operator=(const cpu_plover&) = delete;

    int use_opt = 0;  // the factory's AVX2 flag; this back-end has no use for it
    std::unique_ptr<plover::equi> eq;

    // Throw std::runtime_error when the solver memory cannot be obtained.
    static void start(cpu_plover& device_context);
    static void stop(cpu_plover& device_context);
    // Polls cancel_requested before rounds 1 to 8, before the final round and
    // after each solution; delivers at most 8 proofs as 512 indices with size 20;
    // hash_done once unless cancelled.
    static void solve(const char* header, unsigned int header_len, const char* nonce,
                      unsigned int nonce_len, CancelRequested cancel_requested,
                      SolutionFound solution_found, HashDone hash_done, cpu_plover& device_context);

    std::string getname() const { return "CPU-PLOVER-SSE2"; }
    std::string getdevinfo() const { return ""; }
};

class CPUSolverPlover : public Solver<cpu_plover> {
  public:
    using Solver<cpu_plover>::Solver;
};

#endif

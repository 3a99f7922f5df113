#include "cpu_plover/cpu_plover.h"

#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "cpu_plover/equi_miner.h"
#include "solvers/SolverMakers.h"

cpu_plover::cpu_plover() = default;
cpu_plover::~cpu_plover() = default;

void cpu_plover::start(cpu_plover& device_context) {
    if (device_context.eq) return;
    try {
        device_context.eq = std::make_unique<plover::equi>(1);
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("cpu_plover: cannot allocate the solver state");
    }
}

void cpu_plover::stop(cpu_plover& device_context) {
    device_context.eq.reset();
}

void cpu_plover::solve(const char* header, unsigned int header_len, const char* nonce,
                       unsigned int nonce_len, CancelRequested cancel_requested,
                       SolutionFound solution_found, HashDone hash_done,
                       cpu_plover& device_context) {
    start(device_context);  // after a stop the state is obtained again
    plover::equi& eq = *device_context.eq;
    eq.setstate(header, header_len, nonce, nonce_len);

    eq.digit0(0);
    eq.reset_overflows();
    for (uint32_t r = 1; r < plover::WK; r++) {
        if (cancel_requested()) return;
        if (r % 2 == 1)
            eq.digitodd(r, 0);
        else
            eq.digiteven(r, 0);
        eq.reset_overflows();
    }
    if (cancel_requested()) return;
    eq.digitK(0);

    const uint32_t found = plover::min(eq.proof_count, plover::MAXSOLS);
    for (uint32_t s = 0; s < found; s++) {
        const std::vector<uint32_t> indices(eq.proofs[s], eq.proofs[s] + plover::PROOFSIZE);
        solution_found(indices, plover::DIGITBITS, nullptr);
        if (cancel_requested()) return;
    }
    hash_done();
}

std::size_t CPUSolverPloverWorkArea() {
    return plover::STATE_BYTES;
}

ISolver* NewCPUSolverPlover(int use_avx2) {
    auto backend = std::make_unique<cpu_plover>();
    backend->use_opt = use_avx2;
    return adopt_backend<CPUSolverPlover>(std::move(backend), SolverKind::CPU);
}

#include "cpu_marten/cpu_marten.h"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "cpu_marten/eh_core.h"
#include "cpu_marten/eh_layout.h"
#include "solvers/SolverMakers.h"
#include "solvers/huge_page_memory.h"

namespace {

void release(cpu_marten& ctx) {
    huge_page_release(ctx.raw, eh::kWorkAreaBytes);
    ctx.raw = nullptr;
    ctx.work = nullptr;
}

const marten_core kAVX1 = {EhPrepareAVX1, EhSolverAVX1};
const marten_core kAVX2 = {EhPrepareAVX2, EhSolverAVX2};

}  // namespace

cpu_marten::~cpu_marten() {
    release(*this);
}

void cpu_marten::start(cpu_marten& ctx) {
    if (ctx.raw) return;
    // The core's aligned vector accesses need 32-byte alignment (16 for AVX);
    // the block starts on a 2 MiB boundary, so the work area is the block itself.
    void* raw = huge_page_allocate(eh::kWorkAreaBytes);
    if (raw == nullptr)
        throw std::runtime_error("cpu_marten: cannot allocate the solver's work area (" +
                                 std::to_string(eh::kWorkAreaBytes) + " bytes)");
    unsigned char* work = static_cast<unsigned char*>(raw);
    // Fault the pages in now, once per solver, rather than inside the first solve.
    for (size_t offset = 0; offset < eh::kWorkAreaBytes; offset += 4096) work[offset] = 0;
    ctx.raw = raw;
    ctx.work = work;
}

void cpu_marten::stop(cpu_marten& ctx) {
    release(ctx);
}

const marten_core& marten_core_for(int32_t use_avx2) {
    return use_avx2 ? kAVX2 : kAVX1;
}

void marten_solve_with(const marten_core& core, const char* header, const char* nonce,
                       const CancelRequested& cancel_requested, const SolutionFound& solution_found,
                       const HashDone& hash_done, cpu_marten& ctx) {
    if (!ctx.work)
        throw std::runtime_error("cpu_marten: solve called without a work area (start first)");
    unsigned char input[140];
    std::memcpy(input, header, 108);
    std::memcpy(input + 108, nonce, 32);
    uint32_t nonce_word;
    std::memcpy(&nonce_word, input + 136, 4);  // little-endian on x86
    core.prepare(ctx.work, input);
    const int32_t found = core.solver(ctx.work, nonce_word);
    for (int32_t i = 0; i < found; ++i) {
        solution_found(std::vector<uint32_t>(), eh::kSolutionBytes,
                       ctx.work + size_t(i) * eh::kSolutionBytes);
        if (cancel_requested()) return;
    }
    hash_done();
}

void cpu_marten::solve(const char* header, unsigned int, const char* nonce, unsigned int,
                       CancelRequested cancel_requested, SolutionFound solution_found,
                       HashDone hash_done, cpu_marten& ctx) {
    marten_solve_with(marten_core_for(ctx.use_avx2), header, nonce, cancel_requested,
                      solution_found, hash_done, ctx);
}

std::size_t CPUSolverMartenWorkArea() {
    return eh::kWorkAreaBytes;
}

ISolver* NewCPUSolverMarten(int use_avx2) {
    auto backend = std::make_unique<cpu_marten>();
    backend->use_avx2 = use_avx2;
    return adopt_backend<CPUSolverMarten>(std::move(backend), SolverKind::CPU);
}

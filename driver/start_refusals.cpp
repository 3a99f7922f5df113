#include "driver/start_refusals.h"

#include <fmt/printf.h>
#include <unistd.h>

#include "driver/run_modes.h"
#include "libstratum/pool_location.h"
#include "solvers/MinerFactory.h"
#include "solvers/stub_backend.h"

namespace {

std::string gibibytes(std::uint64_t bytes) {
    return fmt::sprintf("%.1f", static_cast<double>(bytes) / (1u << 30));
}

// The work areas are mapped untouched and the kernel overcommits, so too many
// solvers would start fine and be killed once they touch their memory.
std::string refused_memory(const Settings& s, const MinerFactory& factory,
                           std::uint64_t physical_memory) {
    if (physical_memory == 0) return "";
    const int count = factory.CPUSolverCount(s.cpu_threads, s.cuda_count > 0);
    const std::uint64_t needed = static_cast<std::uint64_t>(count) * factory.CPUSolverWorkArea();
    if (needed <= physical_memory) return "";
    std::string asked = "-t " + std::to_string(s.cpu_threads);
    if (s.cpu_threads < 0) asked += " (" + std::to_string(count) + " solvers)";
    return asked + " needs " + gibibytes(needed) +
           " GiB of memory for its solvers; this machine has " + gibibytes(physical_memory) +
           " GiB";
}

}  // namespace

std::string refused_start(const Settings& s, const MinerFactory& factory,
                          std::uint64_t physical_memory) {
    if (!s.benchmark && s.user.empty()) return "Invalid address. Use -u to specify your address.";
    if (s.cuda_count == 0 && factory.CPUSolverCount(s.cpu_threads, false) == 0)
        return "Nothing to mine with: give -t N (CPU threads) or -cd ID (CUDA devices).";
    if (!s.benchmark) {
        const PoolAddress pool = split_location(s.location);
        if (pool.host.empty())
            return "Invalid pool host. Use -l host:port with a host before the \":\".";
        if (stratum_text::poolPortNumber(pool.port) == 0)
            return "Invalid pool port. Use -l host:port with a port from 1 to 65535.";
    }
    return refused_memory(s, factory, physical_memory);
}

std::string refused_solvers(const std::vector<ISolver*>& solvers, bool cuda_solver_built) {
    for (ISolver* solver : solvers) {
        if (!is_stub_name(solver->getname())) continue;
        switch (solver->GetType()) {
            case SolverKind::CPU:  // only moraine leaves a CPU back-end out
                return "moraine has no portable CPU solver (asked for by -e 0, or chosen because "
                       "this processor lacks AVX): use moraine-cpu";
            case SolverKind::CUDA:
                if (!cuda_solver_built)
                    return "moraine-cpu has no CUDA solver: use moraine for -cd";
                return "The plover CUDA solver (-cv 1) is not part of this release: use -cv 0";
            default:  // the OpenCL stubs, which no option asks for
                return solver->getname() + " is not part of this release";
        }
    }
    return "";
}

std::uint64_t physical_memory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page_size <= 0) return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

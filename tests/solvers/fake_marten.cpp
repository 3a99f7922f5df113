#include <memory>

#include "solvers/Solver.h"
#include "solvers/SolverMakers.h"
#include "tests/solvers/fake_counted.h"

namespace {
struct cpu_marten : fake_counted_backend {
    int use_avx2 = 0;
    std::string getname() const { return use_avx2 ? "CPU-MARTEN-AVX2" : "CPU-MARTEN-AVX"; }
};
class CPUSolverMarten : public Solver<cpu_marten> {
  public:
    explicit CPUSolverMarten(cpu_marten* b) : Solver(b, SolverKind::CPU) {}
};
}  // namespace

std::size_t CPUSolverMartenWorkArea() {
    return kFakeMartenWorkArea;
}

ISolver* NewCPUSolverMarten(int use_avx2) {
    auto backend = std::make_unique<cpu_marten>();
    backend->use_avx2 = use_avx2;
    return adopt_backend<CPUSolverMarten>(std::move(backend));
}

#include <memory>

#include "solvers/Solver.h"
#include "solvers/SolverMakers.h"
#include "tests/solvers/fake_counted.h"

namespace {
struct cpu_plover : fake_counted_backend {
    std::string getname() const { return "CPU-PLOVER-SSE2"; }
};
class CPUSolverPlover : public Solver<cpu_plover> {
  public:
    explicit CPUSolverPlover(cpu_plover* b) : Solver(b, SolverKind::CPU) {}
};
}  // namespace

std::size_t CPUSolverPloverWorkArea() {
    return kFakePloverWorkArea;
}

ISolver* NewCPUSolverPlover(int) {
    return adopt_backend<CPUSolverPlover>(std::make_unique<cpu_plover>());
}

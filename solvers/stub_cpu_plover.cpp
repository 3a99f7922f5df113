// The portable CPU back-end in the build that leaves it out (moraine).
#include <memory>
#include <string>

#include "solvers/Solver.h"
#include "solvers/SolverMakers.h"
#include "solvers/stub_backend.h"

namespace {

struct cpu_plover : stub_backend {
    int use_opt = 0;  // the AVX2 flag the factory hands over; nothing reads it
    std::string getname() const { return "cpu_plover_STUB"; }
};

class CPUSolverPlover : public Solver<cpu_plover> {
  public:
    explicit CPUSolverPlover(cpu_plover* backend) : Solver(backend, SolverKind::CPU) {}
};

}  // namespace

std::size_t CPUSolverPloverWorkArea() {
    return 0;
}

ISolver* NewCPUSolverPlover(int use_avx2) {
    auto backend = std::make_unique<cpu_plover>();
    backend->use_opt = use_avx2;
    return adopt_backend<CPUSolverPlover>(std::move(backend));
}

// The CUDA back-end in the build that leaves it out (moraine-cpu): no device is
// examined and the device id is not kept.
#include <memory>
#include <string>

#include "solvers/Solver.h"
#include "solvers/SolverMakers.h"
#include "solvers/stub_backend.h"

namespace {

struct cuda_osprey : stub_gpu_backend {
    std::string getname() const { return "cuda_osprey_STUB"; }
};

class CUDASolverOsprey : public Solver<cuda_osprey> {
  public:
    explicit CUDASolverOsprey(cuda_osprey* backend) : Solver(backend, SolverKind::CUDA) {}
};

}  // namespace

ISolver* NewCUDASolverOsprey(int, int, int blocks, int threads_per_block) {
    auto backend = std::make_unique<cuda_osprey>();
    backend->set_launch(blocks, threads_per_block);
    return adopt_backend<CUDASolverOsprey>(std::move(backend));
}

bool cuda_solver_built() {
    return false;
}

void print_cuda_info() {}

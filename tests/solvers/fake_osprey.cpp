#include <iostream>
#include <memory>
#include <new>
#include <stdexcept>

#include "solvers/Solver.h"
#include "solvers/SolverMakers.h"
#include "tests/solvers/fake_counted.h"

namespace {
struct cuda_osprey : fake_counted_backend {
    explicit cuda_osprey(int device_id) {
        if (device_id == kRefusedDevice) throw std::runtime_error(kRefusedDeviceMessage);
        if (device_id == kOutOfMemoryDevice) throw std::bad_alloc();
    }
    std::string getname() const { return "CUDA-OSPREY"; }
    std::string getdevinfo() const { return "GPU_ID( fake )"; }
};
class CUDASolverOsprey : public Solver<cuda_osprey> {
  public:
    explicit CUDASolverOsprey(cuda_osprey* b) : Solver(b, SolverKind::CUDA) {}
};
}  // namespace

ISolver* NewCUDASolverOsprey(int platform_id, int device_id, int blocks, int threads_per_block) {
    last_osprey_call = {platform_id, device_id, blocks, threads_per_block};
    return adopt_backend<CUDASolverOsprey>(std::make_unique<cuda_osprey>(device_id));
}

bool cuda_solver_built() {
    return true;
}

const char* const kFakeCudaListing =
    "Number of CUDA devices found: 1\n\t#0 Fake GPU | SM version: 8.6 | SM count: 2\n";

void print_cuda_info() {
    std::cout << kFakeCudaListing;
}

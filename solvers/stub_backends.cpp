#include "solvers/stub_backends.h"

#include "solvers/SolverMakers.h"

ISolver* NewCUDASolverPlover(int blocks, int threads_per_block) {
    auto backend = std::make_unique<cuda_plover>();
    backend->set_launch(blocks, threads_per_block);
    return adopt_backend<CUDASolverPlover>(std::move(backend));
}

ISolver* NewOPENCLSolverTamarack() {
    return adopt_backend<OPENCLSolverTamarack>(std::make_unique<ocl_tamarack>());
}

ISolver* NewOPENCLSolverWREN() {
    return adopt_backend<OPENCLSolverWREN>(std::make_unique<ocl_wren>());
}

#ifndef MORAINE_SOLVERS_STUB_BACKENDS_H
#define MORAINE_SOLVERS_STUB_BACKENDS_H

#include <string>

#include "solvers/Solver.h"
#include "solvers/stub_backend.h"

// Back-ends that neither executable builds.

struct cuda_plover : stub_gpu_backend {
    std::string getname() const { return "cuda_plover_STUB"; }
};

struct ocl_tamarack : stub_backend {
    std::string getname() const { return "ocl_tamarack_STUB"; }
};

struct ocl_wren : stub_backend {
    std::string getname() const { return "ocl_wren_STUB"; }
};

class CUDASolverPlover : public Solver<cuda_plover> {
  public:
    explicit CUDASolverPlover(cuda_plover* backend) : Solver(backend, SolverKind::CUDA) {}
};

class OPENCLSolverTamarack : public Solver<ocl_tamarack> {
  public:
    explicit OPENCLSolverTamarack(ocl_tamarack* backend) : Solver(backend, SolverKind::OPENCL) {}
};

class OPENCLSolverWREN : public Solver<ocl_wren> {
  public:
    explicit OPENCLSolverWREN(ocl_wren* backend) : Solver(backend, SolverKind::OPENCL) {}
};

#endif

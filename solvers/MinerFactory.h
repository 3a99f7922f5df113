#ifndef MORAINE_SOLVERS_MINERFACTORY_H
#define MORAINE_SOLVERS_MINERFACTORY_H

#include <cstddef>
#include <functional>
#include <vector>

#include "solvers/ISolver.h"

// Makes the solver list from the command-line choices and owns every solver it
// made until ClearAllSolvers or its own end. All operations run on one thread.
class MinerFactory {
  public:
    // Reports the platform's hardware threads; 0 means it cannot tell.
    using HardwareThreads = std::function<unsigned int()>;

    // use_cpu_marten: CPU solvers are CPUSolverMarten, else CPUSolverPlover.
    // use_cuda_osprey: CUDA solvers are CUDASolverOsprey, else CUDASolverPlover.
    // use_ocl_tamarack: OpenCL solvers are OPENCLSolverTamarack, else OPENCLSolverWREN.
    // use_avx2: the AVX2 flag handed to every CPU solver GenerateSolvers makes.
    MinerFactory(bool use_cpu_marten, bool use_cuda_osprey, bool use_ocl_tamarack, int use_avx2 = 0,
                 HardwareThreads hardware_threads = nullptr);
    ~MinerFactory();
    MinerFactory(const MinerFactory&) = delete;
    MinerFactory& operator=(const MinerFactory&) = delete;

    // CUDA solvers first (entry i of each CUDA array for i below cuda_count),
    // then OpenCL, then CPU solvers. A negative cpu_threads asks for one per
    // hardware thread, less one when this call made a GPU solver (one when the
    // platform cannot tell). Entries of opencl_solvers_per_device below 1 are
    // raised to 1.
    // Returns the solvers this call made; they stay owned by the factory. A
    // back-end that throws adds nothing; the solvers made before it are kept.
    std::vector<ISolver*> GenerateSolvers(int cpu_threads, int cuda_count,
                                          const int* cuda_device_ids, const int* cuda_block_counts,
                                          const int* cuda_threads_per_block, int opencl_platform_id,
                                          int opencl_count, const int* opencl_device_ids,
                                          int* opencl_solvers_per_device);

    // The CPU solvers GenerateSolvers makes for cpu_threads, when GPU solvers
    // come before them or not.
    int CPUSolverCount(int cpu_threads, bool with_gpu_solvers) const;
    // The memory each CPU solver of this factory works in, in bytes (0: a stub).
    std::size_t CPUSolverWorkArea() const;

    ISolver* GenCUDASolver(int device_id, int blocks, int threads_per_block);
    ISolver* GenOPENCLSolver(int platform_id, int device_id);
    ISolver* GenCPUSolver(int use_avx2);

    // Releases every solver; none may be in use by any thread.
    void ClearAllSolvers();

    const std::vector<ISolver*>& solvers() const { return solvers_; }

  private:
    ISolver* keep(ISolver* solver);

    std::vector<ISolver*> solvers_;  // owned, in the order made
    bool use_cpu_marten_;
    bool use_cuda_osprey_;
    bool use_ocl_tamarack_;
    int use_avx2_;
    HardwareThreads hardware_threads_;
};

#endif

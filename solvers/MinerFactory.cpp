#include "solvers/MinerFactory.h"

#include <memory>
#include <thread>

#include "solvers/SolverMakers.h"

MinerFactory::MinerFactory(bool use_cpu_marten, bool use_cuda_osprey, bool use_ocl_tamarack,
                           int use_avx2, HardwareThreads hardware_threads)
    : use_cpu_marten_(use_cpu_marten),
      use_cuda_osprey_(use_cuda_osprey),
      use_ocl_tamarack_(use_ocl_tamarack),
      use_avx2_(use_avx2),
      hardware_threads_(hardware_threads ? std::move(hardware_threads)
                                         : [] { return std::thread::hardware_concurrency(); }) {}

MinerFactory::~MinerFactory() {
    ClearAllSolvers();
}

ISolver* MinerFactory::keep(ISolver* solver) {
    std::unique_ptr<ISolver> owned(solver);  // freed if the list cannot grow
    solvers_.push_back(owned.get());
    return owned.release();
}

std::vector<ISolver*> MinerFactory::GenerateSolvers(
    int cpu_threads, int cuda_count, const int* cuda_device_ids, const int* cuda_block_counts,
    const int* cuda_threads_per_block, int opencl_platform_id, int opencl_count,
    const int* opencl_device_ids, int* opencl_solvers_per_device) {
    std::vector<ISolver*> made;
    for (int i = 0; i < cuda_count; ++i)
        made.push_back(
            GenCUDASolver(cuda_device_ids[i], cuda_block_counts[i], cuda_threads_per_block[i]));

    for (int j = 0; j < opencl_count; ++j) {
        if (opencl_solvers_per_device[j] < 1) opencl_solvers_per_device[j] = 1;
        for (int k = 0; k < opencl_solvers_per_device[j]; ++k)
            made.push_back(GenOPENCLSolver(opencl_platform_id, opencl_device_ids[j]));
    }

    const int cpu_count = CPUSolverCount(cpu_threads, !made.empty());
    for (int i = 0; i < cpu_count; ++i) made.push_back(GenCPUSolver(use_avx2_));
    return made;
}

int MinerFactory::CPUSolverCount(int cpu_threads, bool with_gpu_solvers) const {
    if (cpu_threads >= 0) return cpu_threads;
    const unsigned int hardware = hardware_threads_();
    if (hardware == 0) return 1;
    // Leave one thread to feed the GPUs.
    return static_cast<int>(hardware) - (with_gpu_solvers ? 1 : 0);
}

std::size_t MinerFactory::CPUSolverWorkArea() const {
    return use_cpu_marten_ ? CPUSolverMartenWorkArea() : CPUSolverPloverWorkArea();
}

ISolver* MinerFactory::GenCUDASolver(int device_id, int blocks, int threads_per_block) {
    if (use_cuda_osprey_) return keep(NewCUDASolverOsprey(0, device_id, blocks, threads_per_block));
    return keep(NewCUDASolverPlover(blocks, threads_per_block));
}

ISolver* MinerFactory::GenOPENCLSolver(int, int) {
    return keep(use_ocl_tamarack_ ? NewOPENCLSolverTamarack() : NewOPENCLSolverWREN());
}

ISolver* MinerFactory::GenCPUSolver(int use_avx2) {
    return keep(use_cpu_marten_ ? NewCPUSolverMarten(use_avx2) : NewCPUSolverPlover(use_avx2));
}

void MinerFactory::ClearAllSolvers() {
    for (ISolver* solver : solvers_) delete solver;
    solvers_.clear();
}

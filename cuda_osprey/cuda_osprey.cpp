#include "cuda_osprey/cuda_osprey.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "solvers/Solver.h"
#include "solvers/SolverMakers.h"

namespace osprey {

int mode_for(int major, int minor) {
    return major == 5 && minor == 0 ? 2 : 1;
}

void check_compute_capability(int major, int minor, int min_sm) {
    if (major * 10 + minor < min_sm) {
        char text[96];
        std::snprintf(text, sizeof text,
                      "Only CUDA devices with SM %d.%d and higher are supported.", min_sm / 10,
                      min_sm % 10);
        throw std::runtime_error(text);
    }
}

}  // namespace osprey

cuda_osprey::cuda_osprey(int platform_id, int device_id_) : device_id(device_id_) {
    (void)platform_id;
    // A context can only be made for these ids; say so now, on the main thread.
    osprey::check_device_id(device_id);
    getinfo(0, device_id, m_gpu_name, m_sm_count, m_version);
    const size_t dot = m_version.find('.');
    const int major = std::atoi(m_version.substr(0, dot).c_str());
    const int minor = dot == std::string::npos ? 0 : std::atoi(m_version.substr(dot + 1).c_str());
    osprey::check_compute_capability(major, minor, MORAINE_CUDA_MIN_SM);
    mode = osprey::mode_for(major, minor);
}

std::string cuda_osprey::getdevinfo() const {
    return m_gpu_name + " (#" + std::to_string(device_id) + ") M=" + std::to_string(mode);
}

int cuda_osprey::getcount() {
    osprey::device_api& api = osprey::active_device_api();
    int count = 0;
    osprey::check_runtime(api, api.get_device_count(&count), "getcount", 50);
    return count;
}

void cuda_osprey::getinfo(int platform_id, int device_id, std::string& name, int& sm_count,
                          std::string& version) {
    (void)platform_id;
    osprey::device_api& api = osprey::active_device_api();
    osprey::device_properties properties;
    osprey::check_runtime(api, api.get_device_properties(&properties, device_id), "getinfo", 61);
    name = properties.name;
    sm_count = properties.multiprocessors;
    version = std::to_string(properties.major) + "." + std::to_string(properties.minor);
}

void cuda_osprey::start(cuda_osprey& back_end) {
    if (back_end.context) return;  // started already
    if (back_end.mode == 2)
        back_end.context = new eq_cuda_context<8, 640, 12, 512, packer_default>(back_end.device_id);
    else
        back_end.context = new eq_cuda_context<9, 1248, 12, 640, packer_cantor>(back_end.device_id);
}

void cuda_osprey::stop(cuda_osprey& back_end) {
    delete back_end.context;
    back_end.context = nullptr;
}

void cuda_osprey::solve(const char* header, unsigned int header_len, const char* nonce,
                        unsigned int nonce_len, CancelRequested cancel_requested,
                        SolutionFound solution_found, HashDone hash_done, cuda_osprey& back_end) {
    if (!back_end.context) throw std::runtime_error("cuda_osprey: solve before start");
    back_end.context->solve(header, header_len, nonce, nonce_len, cancel_requested, solution_found,
                            hash_done);
}

namespace {

class CUDASolverOsprey : public Solver<cuda_osprey> {
  public:
    explicit CUDASolverOsprey(cuda_osprey* backend) : Solver(backend, SolverKind::CUDA) {}
};

}  // namespace

ISolver* NewCUDASolverOsprey(int platform_id, int device_id, int blocks, int threads_per_block) {
    auto backend = std::make_unique<cuda_osprey>(platform_id, device_id);
    if (blocks > 0) backend->blocks = blocks;
    if (threads_per_block > 0) backend->threadsperblock = threads_per_block;
    return adopt_backend<CUDASolverOsprey>(std::move(backend));
}

bool cuda_solver_built() {
    return true;
}

void print_cuda_info() {
    const int count = cuda_osprey::getcount();
    std::cout << "Number of CUDA devices found: " << count << std::endl;
    for (int i = 0; i < count; ++i) {
        std::string name, version;
        int sm_count = 0;
        cuda_osprey::getinfo(0, i, name, sm_count, version);
        std::cout << "\t#" << i << " " << name << " | SM version: " << version
                  << " | SM count: " << sm_count << std::endl;
    }
}

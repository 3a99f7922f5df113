#ifndef MORAINE_CUDA_OSPREY_CUDA_OSPREY_H
#define MORAINE_CUDA_OSPREY_CUDA_OSPREY_H

// The CUDA back-end: one per -cd device. Reads the device once, refuses what
// the build cannot run, and owns the GPU context between start and stop.

#include <string>

#include "cuda_osprey/eq_cuda_context.h"
#include "solvers/ISolver.h"

// Lowest compute capability the build carries machine code or PTX for, as
// major * 10 + minor.
#ifndef MORAINE_CUDA_MIN_SM
#define MORAINE_CUDA_MIN_SM 75
#endif

class cuda_osprey {
  public:
    int threadsperblock = 0;  // from -ct; the launch geometry is fixed, nothing reads it
    int blocks = 0;           // from -cb; likewise
    int device_id;
    int mode = 1;  // 2 for compute capability exactly 5.0
    eq_cuda_context_interface* context = nullptr;
    std::string m_gpu_name;
    std::string m_version;
    int m_sm_count = 0;

    cuda_osprey(int platform_id, int device_id);
    cuda_osprey(const cuda_osprey&) = delete;
    cuda_osprey& operator=(const cuda_osprey&) = delete;

    std::string getname() const { return "CUDA-OSPREY"; }
    std::string getdevinfo() const;

    static int getcount();
    static void getinfo(int platform_id, int device_id, std::string& name, int& sm_count,
                        std::string& version);
    static void start(cuda_osprey& back_end);
    static void stop(cuda_osprey& back_end);
    static void solve(const char* header, unsigned int header_len, const char* nonce,
                      unsigned int nonce_len, CancelRequested cancel_requested,
                      SolutionFound solution_found, HashDone hash_done, cuda_osprey& back_end);
};

namespace osprey {

// 1, or 2 for compute capability exactly 5.0.
int mode_for(int major, int minor);
// Throws "Only CUDA devices with SM <min> and higher are supported." below min_sm (major * 10 +
// minor).
void check_compute_capability(int major, int minor, int min_sm);

}  // namespace osprey

#endif

#include "driver/globals.h"

#include <algorithm>

int use_avx = 0;
int use_avx2 = 0;
int use_old_cuda = 0;
int use_old_wren = 0;
int cuda_enabled[kMaxCudaDevices] = {};
int cuda_blocks[kMaxCudaDevices] = {};
int cuda_tpb[kMaxCudaDevices] = {};
int opencl_enabled[kMaxCudaDevices] = {};
int opencl_threads[kMaxCudaDevices] = {};
MinerFactory* _MinerFactory = nullptr;

void apply_cuda_settings(const Settings& settings) {
    use_old_cuda = settings.use_old_cuda;
    std::copy(settings.cuda_enabled.begin(), settings.cuda_enabled.end(), cuda_enabled);
    std::copy(settings.cuda_blocks.begin(), settings.cuda_blocks.end(), cuda_blocks);
    std::copy(settings.cuda_tpb.begin(), settings.cuda_tpb.end(), cuda_tpb);
}

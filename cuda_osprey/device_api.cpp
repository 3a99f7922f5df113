#include "cuda_osprey/device_api.h"

#include <cstdio>
#include <stdexcept>

namespace osprey {

namespace {
device_api* installed = nullptr;
}

device_api& active_device_api() {
    return installed ? *installed : cuda_runtime_device_api();
}

void use_device_api(device_api* api) {
    installed = api;
}

void check_runtime(device_api& api, int status, const char* func, int line) {
    if (status == 0) return;
    char text[511];
    std::snprintf(text, sizeof text, "CUDA error '%s' in func '%s' line %d",
                  api.error_string(status).c_str(), func, line);
    throw std::runtime_error(text);
}

}  // namespace osprey

#include "cuda_osprey/device_api.h"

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

}  // namespace osprey

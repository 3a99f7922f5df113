#ifndef MORAINE_TESTS_CUDA_OSPREY_CPU_LAYER_FIXTURE_H
#define MORAINE_TESTS_CUDA_OSPREY_CPU_LAYER_FIXTURE_H

#include <gtest/gtest.h>

#include "cuda_osprey/device_api.h"

// Routes the back-end's device calls to `api` for one test.
class DeviceApiScope {
  public:
    explicit DeviceApiScope(osprey::device_api& api) { osprey::use_device_api(&api); }
    ~DeviceApiScope() { osprey::use_device_api(nullptr); }
    DeviceApiScope(const DeviceApiScope&) = delete;
    DeviceApiScope& operator=(const DeviceApiScope&) = delete;
};

#endif

// The CUDA back-end over a scripted device: what it accepts, which kernel set
// it starts, its texts, and the device listing of -ci.
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "cuda_osprey/cuda_osprey.h"
#include "fake_device.h"
#include "osprey_test_util.h"
#include "solvers/Solver.h"
#include "solvers/SolverMakers.h"

namespace {

class Backend : public ::testing::Test {
  protected:
    void SetUp() override {
        device.devices = {
            {"Fake Ampere", 8, 6, 46}, {"Fake Maxwell", 5, 0, 5}, {"Fake Kepler", 3, 5, 15},
            {"Fake Volta", 7, 0, 80},  {"Fake Turing", 7, 5, 40},
        };
    }
    static cuda_osprey& backend_of(ISolver& solver) {
        return dynamic_cast<Solver<cuda_osprey>&>(solver).backend();
    }

    FakeDevice device;
    DeviceApiScope scope{device};
};

TEST_F(Backend, AcceptedDeviceKeepsItsPropertiesAndTheLaunchSizes) {
    std::unique_ptr<ISolver> solver(NewCUDASolverOsprey(0, 0, 12, 64));
    EXPECT_EQ(solver->getname(), "CUDA-OSPREY");
    EXPECT_EQ(solver->GetType(), SolverKind::CUDA);
    EXPECT_EQ(solver->getdevinfo(), "Fake Ampere (#0) M=1");
    cuda_osprey& b = backend_of(*solver);
    EXPECT_EQ(b.blocks, 12);
    EXPECT_EQ(b.threadsperblock, 64);
    EXPECT_EQ(b.m_version, "8.6");
    EXPECT_EQ(b.m_sm_count, 46);
    EXPECT_EQ(b.context, nullptr);
    EXPECT_TRUE(cuda_solver_built());

    std::unique_ptr<ISolver> unset(NewCUDASolverOsprey(0, 4, -5, 0));
    EXPECT_EQ(backend_of(*unset).blocks, 0);
    EXPECT_EQ(backend_of(*unset).threadsperblock, 0);
    EXPECT_EQ(unset->getdevinfo(), "Fake Turing (#4) M=1");
}

struct Refusal {
    int device;
    const char* text;
};

TEST_F(Backend, DevicesTheBuildCannotRunAreRefusedWhenTheSolverIsMade) {
    const Refusal cases[] = {
        {1, "Only CUDA devices with SM 7.5 and higher are supported."},
        {2, "Only CUDA devices with SM 7.5 and higher are supported."},
        {3, "Only CUDA devices with SM 7.5 and higher are supported."},
        {5, "CUDA error 'fake error 101' in func 'getinfo' line 61"},
        {8, "CUDA device #8 cannot be used: device ids are 0 to 7"},
        {-1, "CUDA device #-1 cannot be used: device ids are 0 to 7"},
    };
    for (const Refusal& c : cases) {
        try {
            delete NewCUDASolverOsprey(0, c.device, 0, 0);
            ADD_FAILURE() << "device " << c.device << " accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.text) << "device " << c.device;
        }
    }
}

TEST(BackendMode, ExactlyComputeCapability50RunsTheSecondKernelSet) {
    const struct {
        int major, minor, mode;
    } cases[] = {{5, 0, 2}, {5, 2, 1}, {6, 1, 1}, {7, 5, 1}, {8, 9, 1}, {12, 0, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(osprey::mode_for(c.major, c.minor), c.mode) << c.major << "." << c.minor;
    EXPECT_NO_THROW(osprey::check_compute_capability(5, 0, 50));
    EXPECT_THROW(osprey::check_compute_capability(3, 5, 50), std::runtime_error);
}

TEST_F(Backend, StartMakesTheKernelSetOfItsModeAndStopIsIdempotent) {
    // Mode 2 is what a build whose oldest architecture is 5.0 gives such a
    // device; the instance shows in the size of the counter block it clears.
    const struct {
        int mode;
        size_t cleared;
    } cases[] = {{2, 180224u + 18436u}, {1, 106496u + 18436u}};
    std::unique_ptr<ISolver> solver(NewCUDASolverOsprey(0, 0, 0, 0));
    const std::string header(108, '\0');
    const char nonce[32] = {};
    for (const auto& c : cases) {
        backend_of(*solver).mode = c.mode;
        EXPECT_EQ(solver->getdevinfo(), "Fake Ampere (#0) M=" + std::to_string(c.mode));
        solver->stop();  // no context yet: nothing happens
        solver->start();
        ASSERT_NE(backend_of(*solver).context, nullptr);
        EXPECT_EQ(solve_once(*solver, header, nonce).hash_done, 1);
        EXPECT_EQ(device.last_memset_bytes, c.cleared) << "mode " << c.mode;
        solver->stop();
    }
    solver->stop();
    solver->stop();
    EXPECT_EQ(backend_of(*solver).context, nullptr);
    EXPECT_EQ(device.allocations, 0);
    EXPECT_THROW(solve_once(*solver, header, nonce), std::runtime_error);
}

TEST_F(Backend, StartFailurePassesThroughAndStoresNothing) {
    std::unique_ptr<ISolver> solver(NewCUDASolverOsprey(0, 0, 0, 0));
    device.fail["malloc_device"] = 2;
    EXPECT_THROW(solver->start(), std::runtime_error);
    EXPECT_EQ(backend_of(*solver).context, nullptr);
}

TEST_F(Backend, DeviceListingPrintsEveryDevice) {
    device.devices.resize(2);
    std::ostringstream captured;
    std::streambuf* old = std::cout.rdbuf(captured.rdbuf());
    print_cuda_info();
    std::cout.rdbuf(old);
    EXPECT_EQ(captured.str(),
              "Number of CUDA devices found: 2\n"
              "\t#0 Fake Ampere | SM version: 8.6 | SM count: 46\n"
              "\t#1 Fake Maxwell | SM version: 5.0 | SM count: 5\n");
}

TEST_F(Backend, DeviceListingFailuresRaiseTheRuntimeText) {
    device.fail["get_device_count"] = 35;
    try {
        print_cuda_info();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "CUDA error 'fake error 35' in func 'getcount' line 50");
    }
    device.fail = {{"get_device_properties", 3}};
    EXPECT_THROW(print_cuda_info(), std::runtime_error);
}

}  // namespace

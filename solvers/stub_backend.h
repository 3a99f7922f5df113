#ifndef MORAINE_SOLVERS_STUB_BACKEND_H
#define MORAINE_SOLVERS_STUB_BACKEND_H

#include <string>

#include "solvers/ISolver.h"

// Base of the back-ends that a build leaves out: they keep a name and a kind but
// do no work, and their solve returns at once without calling any callback.
struct stub_backend {
    template <typename T>
    static void start(T&) {}
    template <typename T>
    static void stop(T&) {}
    template <typename T>
    static void solve(const char*, unsigned int, const char*, unsigned int, CancelRequested,
                      SolutionFound, HashDone, T&) {}
    std::string getdevinfo() const { return std::string(); }
};

// Every stub's name ends with this, and no real back-end's does: the name is
// how a made solver list tells a stub, which would only step through nonces.
constexpr const char kStubNameSuffix[] = "_STUB";

inline bool is_stub_name(const std::string& name) {
    const std::string suffix = kStubNameSuffix;
    return name.size() >= suffix.size() &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The GPU stubs keep the launch sizes the factory hands them; nothing reads them.
struct stub_gpu_backend : stub_backend {
    int threadsperblock = 0;
    int blocks = 0;

    // A value of 0 or less keeps the back-end's own value.
    void set_launch(int new_blocks, int new_threadsperblock) {
        if (new_blocks > 0) blocks = new_blocks;
        if (new_threadsperblock > 0) threadsperblock = new_threadsperblock;
    }
};

#endif

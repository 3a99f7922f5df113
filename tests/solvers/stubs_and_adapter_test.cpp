#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "solvers/Solver.h"
#include "solvers/SolverMakers.h"
#include "solvers/stub_backends.h"

namespace {

TEST(StubSolvers, KeepNameAndKindAndCallNoCallback) {
    struct Row {
        ISolver* (*make)();
        const char* name;
        SolverKind kind;
    };
    const Row rows[] = {
        {[] { return NewCUDASolverPlover(0, 0); }, "cuda_plover_STUB", SolverKind::CUDA},
        {[] { return NewOPENCLSolverTamarack(); }, "ocl_tamarack_STUB", SolverKind::OPENCL},
        {[] { return NewOPENCLSolverWREN(); }, "ocl_wren_STUB", SolverKind::OPENCL},
        {[] { return NewCPUSolverPlover(1); }, "cpu_plover_STUB", SolverKind::CPU},
        {[] { return NewCUDASolverOsprey(0, 0, 8, 32); }, "cuda_osprey_STUB", SolverKind::CUDA},
    };
    for (const Row& row : rows) {
        std::unique_ptr<ISolver> solver(row.make());
        EXPECT_EQ(solver->getname(), row.name);
        EXPECT_TRUE(is_stub_name(row.name)) << row.name;  // how a start refuses it
        EXPECT_EQ(solver->GetType(), row.kind) << row.name;
        EXPECT_EQ(solver->getdevinfo(), "") << row.name;

        int calls = 0;
        const char header[108] = {};
        const char nonce[32] = {};
        solver->start();
        solver->solve(
            header, 108, nonce, 32, [&] { return ++calls, false; },
            [&](const std::vector<uint32_t>&, size_t, const unsigned char*) { ++calls; },
            [&] { ++calls; });
        solver->stop();
        EXPECT_EQ(calls, 0) << row.name;
    }
    EXPECT_FALSE(cuda_solver_built());
}

TEST(StubSolvers, CudaPloverKeepsOnlyPositiveLaunchSizes) {
    struct Row {
        int blocks, tpb, want_blocks, want_tpb;
    };
    for (const Row& r :
         {Row{0, 0, 0, 0}, Row{-5, -1, 0, 0}, Row{12, 64, 12, 64}, Row{12, 0, 12, 0}}) {
        std::unique_ptr<ISolver> solver(NewCUDASolverPlover(r.blocks, r.tpb));
        auto& backend = dynamic_cast<Solver<cuda_plover>&>(*solver).backend();
        EXPECT_EQ(backend.blocks, r.want_blocks) << r.blocks;
        EXPECT_EQ(backend.threadsperblock, r.want_tpb) << r.tpb;
    }
}

// A back-end that records what the adapter hands it.
struct recording_backend {
    static int alive;
    static bool throw_on_start;
    int starts = 0, stops = 0;
    const char* header = nullptr;
    unsigned int header_len = 0, nonce_len = 0;
    recording_backend() { ++alive; }
    ~recording_backend() { --alive; }

    static void start(recording_backend& b) {
        if (throw_on_start)
            throw std::runtime_error("CUDA error 'no device' in func 'start' line 1");
        ++b.starts;
    }
    static void stop(recording_backend& b) { ++b.stops; }
    static void solve(const char* header, unsigned int header_len, const char*,
                      unsigned int nonce_len, CancelRequested cancel, SolutionFound found,
                      HashDone done, recording_backend& b) {
        b.header = header;
        b.header_len = header_len;
        b.nonce_len = nonce_len;
        if (cancel()) return;
        found(std::vector<uint32_t>(512, 7), 20, nullptr);
        done();
    }
    std::string getname() const { return "recorder"; }
    std::string getdevinfo() const { return "dev"; }
};
int recording_backend::alive = 0;
bool recording_backend::throw_on_start = false;

TEST(SolverAdapter, ForwardsToTheBackEndAndOwnsIt) {
    {
        std::unique_ptr<ISolver> solver(
            new Solver<recording_backend>(new recording_backend, SolverKind::CUDA));
        EXPECT_EQ(recording_backend::alive, 1);
        auto& backend = static_cast<Solver<recording_backend>&>(*solver).backend();
        EXPECT_EQ(solver->getname(), "recorder");
        EXPECT_EQ(solver->getdevinfo(), "dev");
        EXPECT_EQ(solver->GetType(), SolverKind::CUDA);

        const char header[108] = {};
        const char nonce[32] = {};
        int found = 0, done = 0;
        solver->start();
        solver->solve(
            header, 108, nonce, 32, [] { return false; },
            [&](const std::vector<uint32_t>& v, size_t size, const unsigned char* p) {
                found += v.size() == 512 && size == 20 && p == nullptr;
            },
            [&] { ++done; });
        solver->solve(
            header, 108, nonce, 32, [] { return true; },
            [&](const std::vector<uint32_t>&, size_t, const unsigned char*) { ++found; },
            [&] { ++done; });
        solver->stop();
        EXPECT_EQ(backend.starts, 1);
        EXPECT_EQ(backend.stops, 1);
        EXPECT_EQ(backend.header, header);
        EXPECT_EQ(backend.header_len, 108u);
        EXPECT_EQ(backend.nonce_len, 32u);
        EXPECT_EQ(found, 1);
        EXPECT_EQ(done, 1) << "a cancelled solve reports no hash";
    }
    EXPECT_EQ(recording_backend::alive, 0) << "deleting through ISolver frees the back-end";
}

TEST(SolverAdapter, BackEndErrorsPassThrough) {
    Solver<recording_backend> solver(new recording_backend, SolverKind::CUDA);
    recording_backend::throw_on_start = true;
    EXPECT_THROW(solver.start(), std::runtime_error);
    recording_backend::throw_on_start = false;
}

}  // namespace

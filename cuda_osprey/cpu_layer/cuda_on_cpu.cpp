#include "cuda_osprey/cpu_layer/cuda_on_cpu.h"

#include <algorithm>
#include <atomic>
#include <boost/context/detail/fcontext.hpp>
#include <memory>
#include <thread>
#include <vector>

namespace cuda_on_cpu {

__thread const thread_place* current = nullptr;

namespace {

namespace fctx = boost::context::detail;

constexpr size_t kFiberStack = 64 * 1024;
constexpr unsigned kMaxBlock = 1024;
constexpr unsigned kWorkers = 4;  // OS threads that run blocks

// Runs the threads of one block at a time as fibers on the calling OS thread.
class block_runner {
  public:
    explicit block_runner(unsigned block)
        : stacks_(new char[size_t(block) * kFiberStack]),
          fibers_(block),
          places_(block),
          done_(block) {}

    void run(const std::function<void()>& body, unsigned block_idx, unsigned grid, unsigned block) {
        body_ = &body;
        for (unsigned t = 0; t < block; ++t) {
            places_[t].thread_idx.x = t;
            places_[t].block_idx.x = block_idx;
            places_[t].block_dim.x = block;
            places_[t].grid_dim.x = grid;
            done_[t] = 0;
            char* top = stacks_.get() + size_t(t + 1) * kFiberStack;
            fibers_[t] = fctx::make_fcontext(top, kFiberStack, &fiber_entry);
        }
        unsigned live = block;
        // Odd blocks resume their threads from the last one down, so a read of
        // another thread's write that lacks its barrier finds stale data in one
        // of the two orders, whichever thread writes first on a GPU.
        const bool descending = block_idx % 2 == 1;
        // One pass takes every live thread to its next barrier or to its end.
        while (live > 0) {
            for (unsigned i = 0; i < block; ++i) {
                const unsigned t = descending ? block - 1 - i : i;
                if (done_[t]) continue;
                active_ = t;
                current = &places_[t];
                fctx::transfer_t back = fctx::jump_fcontext(fibers_[t], this);
                fibers_[t] = back.fctx;
                if (done_[t]) --live;
            }
        }
        current = nullptr;
    }

    static void barrier() {
        block_runner* self = running;
        fctx::transfer_t back = fctx::jump_fcontext(self->scheduler_, nullptr);
        self->scheduler_ = back.fctx;
        current = &self->places_[self->active_];
    }

    static thread_local block_runner* running;

  private:
    static void fiber_entry(fctx::transfer_t from) {
        block_runner* self = static_cast<block_runner*>(from.data);
        self->scheduler_ = from.fctx;
        (*self->body_)();
        self->done_[self->active_] = 1;
        fctx::jump_fcontext(self->scheduler_, nullptr);  // never resumed
    }

    std::unique_ptr<char[]> stacks_;
    std::vector<fctx::fcontext_t> fibers_;
    std::vector<thread_place> places_;
    std::vector<unsigned char> done_;
    const std::function<void()>* body_ = nullptr;
    fctx::fcontext_t scheduler_ = nullptr;
    unsigned active_ = 0;
};

thread_local block_runner* block_runner::running = nullptr;

}  // namespace

void syncthreads() {
    block_runner::barrier();
}

int run_grid(unsigned grid, unsigned block, const std::function<void()>& body) {
    if (grid == 0 || block == 0 || block > kMaxBlock) return invalid_configuration;
    const unsigned workers = std::min(kWorkers, grid);
    std::atomic<unsigned> next{0};
    auto work = [&] {
        block_runner runner(block);
        block_runner::running = &runner;
        for (unsigned b = next++; b < grid; b = next++) runner.run(body, b, grid, block);
        block_runner::running = nullptr;
    };
    std::vector<std::thread> threads;
    for (unsigned w = 1; w < workers; ++w) threads.emplace_back(work);
    work();
    for (auto& t : threads) t.join();
    return ok;
}

}  // namespace cuda_on_cpu

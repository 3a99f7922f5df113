#include "driver/mining_mode.h"

#include <boost/asio.hpp>
#include <boost/log/trivial.hpp>
#include <chrono>
#include <csignal>
#include <memory>
#include <mutex>
#include <thread>

#include "driver/api.h"
#include "driver/globals.h"
#include "libstratum/PoolClient.h"
#include "libstratum/ZcashStratum.h"
#include "libstratum/speed.h"
#include "solvers/MinerFactory.h"

// A signal handler may only touch a lock-free atomic.
static_assert(std::atomic<bool>::is_always_lock_free, "interrupt_requested must be lock-free");
std::atomic<bool> interrupt_requested{false};

void stratum_sigint_handler(int) {
    if (interrupt_requested.exchange(true)) {
        // A second interrupt: the operator will not wait for the running solves.
        std::signal(SIGINT, SIG_DFL);
        std::raise(SIGINT);
    }
}

namespace {

void log_rates() {
    // Both calls discard expired entries of their lists; the results are not shown.
    speed.GetShareSpeed();
    speed.GetShareOKSpeed();
    BOOST_LOG_TRIVIAL(info) << "\x1b[33mSpeed [" << 15 << " sec]: " << speed.GetHashSpeed()
                            << " I/s, " << speed.GetSolutionSpeed() << " Sols/s"
                            << "\x1b[0m";
}

}  // namespace

int start_mining(int api_port, const std::string& host, const std::string& port,
                 const std::string& user, const std::string& password,
                 const std::vector<ISolver*>& solvers) {
    auto io_service = std::make_shared<boost::asio::io_service>();

    std::unique_ptr<API> api;
    if (api_port >= 1) {
        api = std::make_unique<API>(io_service);
        if (!api->start(api_port)) api.reset();
    }

    auto miner = std::make_unique<ZcashMiner>(solvers);

    // Workers may find a share as soon as the client's thread has started the
    // miner, so the callback exists first and finds the client through this
    // route, which is opened once the client is complete. The route's lock is
    // held during a submit (which only queues the share, it never waits for
    // the network), so closing it waits for a submit in flight: after
    // that no worker can reach the client, even one the connection thread
    // restarted after the miner was stopped.
    struct ShareRoute {
        std::mutex lock;
        PoolClient* client = nullptr;
    } route;
    miner->onSolutionFound([&route](const EquihashSolution& solution, const std::string& job_id) {
        std::lock_guard<std::mutex> hold(route.lock);
        if (route.client == nullptr) {
            BOOST_LOG_TRIVIAL(warning) << "stratum | Share dropped, not connected to the pool";
            return false;
        }
        return route.client->submit(&solution, job_id);
    });
    auto set_share_client = [&route](PoolClient* client) {
        std::lock_guard<std::mutex> hold(route.lock);
        route.client = client;
    };

    const int retries = 0;
    const int work_timeout = 0;
    auto client = std::make_unique<PoolClient>(io_service, miner.get(), host, port, user, password,
                                               retries, work_timeout);
    set_share_client(client.get());

    std::signal(SIGINT, stratum_sigint_handler);

    int passes = 0;
    while (client->isRunning() && !interrupt_requested) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (++passes % 1000 == 0) log_rates();
        if (api) {
            while (api->poll()) {
            }
        }
    }
    const bool interrupted = interrupt_requested;

    // Workers finish their running solves here, before anything they use goes away
    // (after a refusal the client has stopped them already).
    miner->stop();
    api.reset();
    set_share_client(nullptr);
    client.reset();
    // The destructor stops and joins any worker the connection thread started again.
    miner.reset();
    // Only now can no thread reach a solver any more.
    if (interrupted && _MinerFactory != nullptr) _MinerFactory->ClearAllSolvers();
    io_service.reset();

    // The loop ends without an interrupt only when the pool refused the worker.
    return interrupted ? 0 : 1;
}

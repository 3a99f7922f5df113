// libFuzzer target: one line received from the pool, through the client's line
// acceptance, message dispatch and the miner's job parser. The client's own
// connection and sender threads are stopped first, so the fuzzer thread is the only one inside.
#include <boost/log/core.hpp>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "libstratum/StratumClient.h"
#include "libstratum/ZcashStratum.h"

using Client = StratumClient<ZcashMiner, ZcashJob, EquihashSolution>;

struct StratumClientProbe {
    static void stopConnectionThread(Client& c) {
        c.clearRunning();
        c.workThread_->join();
        c.workThread_.reset();
        c.sendThread_->join();
        c.sendThread_.reset();
    }
    static void handleLine(Client& c, const std::string& line) {
        try {
            c.handleLine(line);
        } catch (const std::exception&) {
            // The connection loop logs these and reconnects; nothing more to check here.
        }
    }
};

namespace {

// No wait between the reconnections a line can cause.
StratumTimeouts noReconnectWait() {
    StratumTimeouts timeouts;
    timeouts.reconnectDelay = std::chrono::milliseconds(0);
    return timeouts;
}

struct Harness {
    Harness()
        : miner(std::vector<ISolver*>()),
          client(std::make_shared<boost::asio::io_service>(), &miner, "127.0.0.1", "1", "user",
                 "pass", 0, 0, noReconnectWait()) {
        StratumClientProbe::stopConnectionThread(client);
    }
    ZcashMiner miner;
    Client client;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (boost::log::core::get()->set_logging_enabled(false), true);
    (void)quiet;
    static Harness* harness = new Harness;  // lives for the whole run
    StratumClientProbe::handleLine(harness->client,
                                   std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}

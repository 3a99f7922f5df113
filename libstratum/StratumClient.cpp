#include "libstratum/StratumClient.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "libstratum/pool_location.h"

namespace stratum_text {

std::string jsonEscape(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (unsigned char c : value) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out;
}

std::string subscribeRequest(const std::string& userAgent, const std::string& host,
                             const std::string& port) {
    return "{\"id\":1,\"method\":\"mining.subscribe\",\"params\":[\"" + jsonEscape(userAgent) +
           "\", null,\"" + jsonEscape(host) + "\",\"" + jsonEscape(port) + "\"]}\n";
}

std::string authorizeRequest(const std::string& user, const std::string& password) {
    return "{\"id\":2,\"method\":\"mining.authorize\",\"params\":[\"" + jsonEscape(user) + "\",\"" +
           jsonEscape(password) + "\"]}\n";
}

std::string extranonceSubscribeRequest() {
    return "{\"id\":3,\"method\":\"mining.extranonce.subscribe\",\"params\":[]}\n";
}

std::string submitRequest(int id, const std::string& user, const std::string& jobId,
                          const std::string& time, const std::string& noncePart,
                          const std::string& solutionPart) {
    return "{\"id\":" + std::to_string(id) + ",\"method\":\"mining.submit\",\"params\":[\"" +
           jsonEscape(user) + "\",\"" + jsonEscape(jobId) + "\",\"" + jsonEscape(time) + "\",\"" +
           noncePart + "\",\"" + solutionPart + "\"]}\n";
}

std::string describeDelay(StratumTimeouts::Delay delay) {
    if (delay.count() % 1000 == 0) return std::to_string(delay.count() / 1000) + " s";
    return std::to_string(delay.count()) + " ms";
}

}  // namespace stratum_text

namespace stratum_detail {

bool readObjectLine(const std::string& line, json_spirit::Value& value) {
    if (line.empty() || line.front() != '{' || line.back() != '}') return false;
    try {
        std::string::const_iterator begin = line.cbegin();
        json_spirit::read_range_or_throw(begin, line.cend(), value);
        if (begin != line.cend()) return false;  // one value, nothing after it
    } catch (const std::exception&) {
        return false;
    }
    return value.type() == json_spirit::obj_type && !value.get_obj().empty();
}

std::string rejectReason(const json_spirit::Object& reply) {
    const json_spirit::Value& valErr = json_spirit::find_value(reply, "error");
    if (valErr.type() == json_spirit::array_type) {
        const json_spirit::Array& err = valErr.get_array();
        if (err.size() >= 2 && err[1].type() == json_spirit::str_type) return err[1].get_str();
    }
    return "unknown";
}

std::string reconnectPort(const json_spirit::Value& port) {
    // An integer port follows the rule of its decimal text, the rule of -l.
    const int number = stratum_text::poolPortNumber(
        port.type() == json_spirit::int_type ? std::to_string(port.get_int64()) : port.get_str());
    if (number == 0) throw std::runtime_error("client.reconnect: port out of range");
    return std::to_string(number);
}

bool connectPolled(int fd, const boost::asio::ip::tcp::endpoint& endpoint,
                   const std::atomic<bool>& running, std::chrono::milliseconds timeout,
                   boost::system::error_code& error) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    if (::connect(fd, endpoint.data(), endpoint.size()) == 0) return true;
    // An interrupted connect goes on in the background, like one in progress.
    if (errno != EINPROGRESS && errno != EINTR) {
        error = boost::system::error_code(errno, boost::system::system_category());
        return false;
    }
    for (;;) {
        pollfd pfd{fd, POLLOUT, 0};
        int n = ::poll(&pfd, 1, 100);
        if (!running) {
            error = boost::asio::error::operation_aborted;
            return false;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = boost::system::error_code(errno, boost::system::system_category());
            return false;
        }
        if (n == 0) {
            if (std::chrono::steady_clock::now() < deadline) continue;
            error = boost::asio::error::timed_out;
            return false;
        }
        int soError = 0;
        socklen_t len = sizeof soError;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0) soError = errno;
        if (soError != 0) {
            error = boost::system::error_code(soError, boost::system::system_category());
            return false;
        }
        return true;
    }
}

void enableKeepalive(int fd, boost::system::error_code& error) {
    const int on = 1;
    const int idle = StratumKeepalive::kIdleSeconds;
    const int interval = StratumKeepalive::kIntervalSeconds;
    const int probes = StratumKeepalive::kProbes;
    if (::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) != 0 ||
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) != 0 ||
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) != 0 ||
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes) != 0)
        error = boost::system::error_code(errno, boost::system::system_category());
}

bool waitReadable(int fd, std::chrono::milliseconds wait, boost::system::error_code& error) {
    pollfd pfd{fd, POLLIN, 0};
    const int n = ::poll(&pfd, 1, static_cast<int>(wait.count()));
    if (n > 0) return true;  // input, end of file or an error: the read tells which
    if (n < 0 && errno != EINTR)
        error = boost::system::error_code(errno, boost::system::system_category());
    return false;
}

void writeBounded(int fd, boost::asio::streambuf& buffer, const std::atomic<bool>& running,
                  std::chrono::milliseconds timeout, boost::system::error_code& error) {
    using Clock = std::chrono::steady_clock;
    auto lastProgress = Clock::now();
    while (buffer.size() > 0) {
        const auto data = buffer.data();
        // Non-blocking for this call only: the socket's reads stay blocking.
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            buffer.consume(static_cast<std::size_t>(n));
            lastProgress = Clock::now();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            error = boost::system::error_code(errno, boost::system::system_category());
            return;
        }
        if (!running) {
            error = boost::asio::error::operation_aborted;
            return;
        }
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastProgress);
        if (waited >= timeout) {
            error = boost::asio::error::timed_out;
            return;
        }
        // Short slices, so that a client that stops is seen at once.
        pollfd pfd{fd, POLLOUT, 0};
        ::poll(&pfd, 1, static_cast<int>(std::min<std::int64_t>(100, (timeout - waited).count())));
    }
}

namespace {
boost::asio::ip::tcp::resolver::results_type systemResolve(const std::string& host,
                                                           const std::string& port,
                                                           boost::system::error_code& error) {
    boost::asio::io_context io;
    boost::asio::ip::tcp::resolver resolver(io);
    return resolver.resolve(host, port, boost::asio::ip::tcp::resolver::address_configured, error);
}
}  // namespace

ResolveFunction resolveName = systemResolve;

boost::asio::ip::tcp::resolver::results_type resolveAbortable(const std::string& host,
                                                              const std::string& port,
                                                              const std::atomic<bool>& running,
                                                              boost::system::error_code& error) {
    // Shared with the lookup thread, which may outlive the wait (and the client).
    struct Lookup {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        boost::asio::ip::tcp::resolver::results_type results;
        boost::system::error_code error;
    };
    auto lookup = std::make_shared<Lookup>();
    const ResolveFunction resolve = resolveName;
    std::thread([lookup, host, port, resolve] {
        boost::system::error_code ec;
        auto results = resolve(host, port, ec);
        std::lock_guard<std::mutex> lock(lookup->mutex);
        lookup->results = std::move(results);
        lookup->error = ec;
        lookup->finished = true;
        lookup->done.notify_all();
    }).detach();

    std::unique_lock<std::mutex> lock(lookup->mutex);
    while (!lookup->finished) {
        if (!running) {
            error = boost::asio::error::operation_aborted;
            return {};
        }
        lookup->done.wait_for(lock, std::chrono::milliseconds(100));
    }
    error = lookup->error;
    return lookup->results;
}

}  // namespace stratum_detail

// The program's one client, compiled here once; PoolClient.h declares it for its users.
#include "libstratum/PoolClient.h"
template class StratumClient<ZcashMiner, ZcashJob, EquihashSolution>;

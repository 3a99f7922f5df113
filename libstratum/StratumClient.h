#ifndef MORAINE_LIBSTRATUM_STRATUMCLIENT_H
#define MORAINE_LIBSTRATUM_STRATUMCLIENT_H

#include <atomic>
#include <boost/asio.hpp>
#include <boost/log/trivial.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <istream>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "libstratum/json.h"
#include "libstratum/network_error.h"
#include "libstratum/printable.h"
#include "libstratum/share_parts.h"

// The wire texts of the four requests. Every variable value is JSON-escaped, so
// a quote or backslash in a user name or password cannot change the request;
// ordinary values come out byte-identical.
namespace stratum_text {
std::string jsonEscape(const std::string& value);
std::string subscribeRequest(const std::string& userAgent, const std::string& host,
                             const std::string& port);
std::string authorizeRequest(const std::string& user, const std::string& password);
std::string extranonceSubscribeRequest();
std::string submitRequest(int id, const std::string& user, const std::string& jobId,
                          const std::string& time, const std::string& noncePart,
                          const std::string& solutionPart);
// The longest line accepted from the pool, LF excluded; a longer one is a read error.
constexpr std::size_t kMaxLineLength = 64 * 1024;
}  // namespace stratum_text

// The parts of the client that do not depend on its template parameters.
namespace stratum_detail {
// True when `line` is one JSON object with at least one member and nothing
// around it; `value` then holds it. Any other line is no message at all.
bool readObjectLine(const std::string& line, json_spirit::Value& value);
// The reason of a rejected share: element 1 of an "error" array when it is a
// string, else "unknown".
std::string rejectReason(const json_spirit::Object& reply);
// The port of "client.reconnect": a string as it is, or an integer 0..65535 in
// decimal; throws the type error for anything else, and std::runtime_error for
// an integer out of range.
std::string reconnectPort(const json_spirit::Value& port);
// Connects the non-blocking socket `fd`, polling in short slices so that a
// cleared `running` ends the wait (with operation_aborted). False, with
// `error` set, when the connection failed.
bool connectPolled(int fd, const boost::asio::ip::tcp::endpoint& endpoint,
                   const std::atomic<bool>& running, boost::system::error_code& error);
}  // namespace stratum_detail

// The pool client: one connection thread that connects, subscribes, authorises,
// reads the pool's lines and drives the miner, reconnecting after any failure.
// Worker threads send shares through submit().
template <typename Miner, typename Job, typename Solution>
class StratumClient {
  public:
    using Delay = std::chrono::milliseconds;

    StratumClient(std::shared_ptr<boost::asio::io_service> io_s, Miner* m, const std::string& host,
                  const std::string& port, const std::string& user, const std::string& pass,
                  const int& retries, const int& worktimeout,
                  Delay reconnectDelay = std::chrono::seconds(3));
    ~StratumClient();
    StratumClient(const StratumClient&) = delete;
    StratumClient& operator=(const StratumClient&) = delete;

    void setFailover(const std::string& host, const std::string& port);
    void setFailover(const std::string& host, const std::string& port, const std::string& user,
                     const std::string& pass);

    bool isRunning() const { return running_; }
    bool isConnected() const { return connected_ && authorized_; }
    bool current() const { return currentJob_ != nullptr; }

    // Sends one share; false (with a warning) when it could not be sent. Never throws
    // a network error: the connection thread notices a broken connection itself.
    bool submit(const Solution* solution, const std::string& jobId);

    void reconnect();
    void disconnect();

  private:
    friend struct StratumClientProbe;  // the fuzz target feeds lines straight to handleLine

    struct Server {
        std::string host;
        std::string port;
        std::string user;
        std::string pass;
    };

    void startWorking();
    void workLoop();
    void connect();
    bool connectTo(const boost::asio::ip::tcp::endpoint& endpoint,
                   boost::system::error_code& error);
    void reconnectQuietly();
    // Clears the running flag under the wait's mutex and wakes the reconnect
    // wait, so a wait about to begin cannot miss it.
    void clearRunning();
    // Clears the flags, stops the miner and closes the socket; no reconnection follows.
    void stopForGood();
    // One received line, LF removed: handled when it is one JSON object with members,
    // else dropped without a message.
    void handleLine(const std::string& line);
    void processReponse(const json_spirit::Object& responseObject);
    void handleNotification(const json_spirit::Object& responseObject);
    void work_timeout_handler(const boost::system::error_code& ec);
    // Writes one request; the caller holds sendMutex_. `logged` is the text shown in
    // the trace line (the request itself, or with the password masked).
    void sendLocked(const std::string& request, const std::string& logged);
    void send(const std::string& request) {
        std::lock_guard<std::mutex> lock(sendMutex_);
        sendLocked(request, request);
    }

    Server* active_;
    Server primary_;
    Server failover_;

    std::atomic<bool> authorized_{false};
    std::atomic<bool> connected_{false};
    std::atomic<bool> running_{true};

    int retries_ = 0;
    int maxRetries_;
    int worktimeout_;

    Miner* miner_;
    std::mutex sendMutex_;

    std::unique_ptr<Job> currentJob_;
    std::unique_ptr<Job> previousJob_;

    std::unique_ptr<std::thread> workThread_;
    // Set by the connection thread itself: workThread_ may still be being assigned.
    std::atomic<std::thread::id> loopThread_{};
    std::shared_ptr<boost::asio::io_service> ioService_;
    boost::asio::ip::tcp::socket socket_;

    boost::asio::streambuf requestBuffer_;
    boost::asio::streambuf responseBuffer_{stratum_text::kMaxLineLength + 1};

    std::string nextJobTarget_;
    std::atomic<int> shareId_{4};

    // The reconnect wait ends early when the client is being destroyed.
    Delay reconnectDelay_;
    std::mutex waitMutex_;
    std::condition_variable waitWake_;
};

// ---------------------------------------------------------------------------

template <typename Miner, typename Job, typename Solution>
StratumClient<Miner, Job, Solution>::StratumClient(std::shared_ptr<boost::asio::io_service> io_s,
                                                   Miner* m, const std::string& host,
                                                   const std::string& port, const std::string& user,
                                                   const std::string& pass, const int& retries,
                                                   const int& worktimeout, Delay reconnectDelay)
    : active_(&primary_),
      primary_{host, port, user, pass},
      maxRetries_(retries),
      worktimeout_(worktimeout),
      miner_(m),
      ioService_(std::move(io_s)),
      socket_(*ioService_),
      reconnectDelay_(reconnectDelay) {
    startWorking();
}

template <typename Miner, typename Job, typename Solution>
StratumClient<Miner, Job, Solution>::~StratumClient() {
    if (workThread_) {
        clearRunning();
        {
            // A blocked read or write returns at once; a connect in progress sees
            // the cleared flag at its next poll.
            std::lock_guard<std::mutex> lock(sendMutex_);
            if (socket_.is_open()) {
                boost::system::error_code ignored;
                socket_.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
            }
        }
        if (workThread_->joinable()) workThread_->join();
        workThread_.reset();
    }
    boost::system::error_code ignored;
    socket_.close(ignored);
}

template <typename Miner, typename Job, typename Solution>
void StratumClient<Miner, Job, Solution>::setFailover(const std::string& host,
                                                      const std::string& port) {
    setFailover(host, port, active_->user, active_->pass);
}

template <typename Miner, typename Job, typename Solution>
void StratumClient<Miner, Job, Solution>::setFailover(const std::string& host,
                                                      const std::string& port,
                                                      const std::string& user,
                                                      const std::string& pass) {
    std::lock_guard<std::mutex> lock(sendMutex_);
    failover_ = Server{host, port, user, pass};
}

template <typename Miner, typename Job, typename Solution>
void StratumClient<Miner, Job, Solution>::startWorking() {
    workThread_ = std::make_unique<std::thread>([this] { workLoop(); });
}

template <typename Miner, typename Job, typename Solution>
void StratumClient<Miner, Job, Solution>::workLoop() {
    loopThread_ = std::this_thread::get_id();
    if (!miner_->isMining()) {
        BOOST_LOG_TRIVIAL(info) << "stratum | Starting miner";
        try {
            miner_->start();
        } catch (const std::exception& e) {
            // Without workers there is nothing to mine for: stop, so the mode ends.
            BOOST_LOG_TRIVIAL(error) << "stratum | Could not start miner: " << e.what();
            running_ = false;
            return;
        }
    }
    while (running_) {
        try {
            if (!connected_) {
                connect();
                if (!connected_) continue;
            }
            boost::system::error_code ec;
            boost::asio::read_until(socket_, responseBuffer_, '\n', ec);
            if (ec == boost::asio::error::not_found)
                throw std::runtime_error("read_until: line longer than " +
                                         std::to_string(stratum_text::kMaxLineLength) + " bytes");
            if (ec) throw network_error(ec, "read_until");

            std::istream is(&responseBuffer_);
            std::string line;
            std::getline(is, line);
            handleLine(line);
        } catch (const std::exception& e) {
            if (!running_) break;
            BOOST_LOG_TRIVIAL(warning) << "stratum | " << stratum_text::printable(e.what());
            reconnectQuietly();
        }
    }
}

template <typename Miner, typename Job, typename Solution>
void StratumClient<Miner, Job, Solution>::handleLine(const std::string& line) {
    BOOST_LOG_TRIVIAL(trace) << "stratum | Received: " << stratum_text::printable(line);

    json_spirit::Value value;
    if (stratum_detail::readObjectLine(line, value)) processReponse(value.get_obj());
}

template <typename Miner, typename Job, typename Solution>
bool StratumClient<Miner, Job, Solution>::connectTo(const boost::asio::ip::tcp::endpoint& endpoint,
                                                    boost::system::error_code& error) {
    int fd;
    {
        std::lock_guard<std::mutex> lock(sendMutex_);
        if (!running_) return false;
        boost::system::error_code ec;
        socket_.close(ec);
        if (ec) throw network_error(ec, "close");
        socket_.open(endpoint.protocol(), error);
        if (error) return false;
        socket_.native_non_blocking(true, error);
        if (error) return false;
        fd = socket_.native_handle();
    }
    // The connect runs non-blocking and is polled in short slices, outside the
    // send lock, so that a client being destroyed never waits for an unreachable host.
    if (!stratum_detail::connectPolled(fd, endpoint, running_, error)) return false;
    std::lock_guard<std::mutex> lock(sendMutex_);
    // A connect that completed at once was never polled; the owner may
    // have shut the still unconnected socket down meanwhile, which a later read
    // would not notice.
    if (!running_) {
        error = boost::asio::error::operation_aborted;
        return false;
    }
    socket_.native_non_blocking(false, error);
    return !error;
}

template <typename Miner, typename Job, typename Solution>
void StratumClient<Miner, Job, Solution>::connect() {
    if (!running_) return;
    const std::string host = active_->host;
    const std::string port = active_->port;
    BOOST_LOG_TRIVIAL(info) << "stratum | Connecting to stratum server "
                            << stratum_text::printable(host) << ":"
                            << stratum_text::printable(port);

    boost::asio::ip::tcp::resolver resolver(*ioService_);
    boost::system::error_code ec;
    auto endpoints =
        resolver.resolve(host, port, boost::asio::ip::tcp::resolver::address_configured, ec);
    if (ec) throw network_error(ec, "resolve");

    boost::system::error_code error = boost::asio::error::host_not_found;
    bool ok = false;
    for (const auto& entry : endpoints) {
        if (connectTo(entry.endpoint(), error)) {
            ok = true;
            break;
        }
        if (!running_) return;
    }
    if (!ok) {
        BOOST_LOG_TRIVIAL(error) << "stratum | Could not connect to stratum server "
                                 << stratum_text::printable(host) << ":"
                                 << stratum_text::printable(port) << ", " << error.message();
        reconnectQuietly();
        return;
    }

    BOOST_LOG_TRIVIAL(info) << "stratum | Connected!";
    // A new connection starts clean: nothing half-read from the old one is joined
    // to its lines, and nothing half-written (it may hold the password) goes out.
    responseBuffer_.consume(responseBuffer_.size());
    connected_ = true;
    std::lock_guard<std::mutex> lock(sendMutex_);
    requestBuffer_.consume(requestBuffer_.size());
    const std::string request = stratum_text::subscribeRequest(miner_->userAgent(), host, port);
    sendLocked(request, request);
    shareId_ = 4;
}

template <typename Miner, typename Job, typename Solution>
void StratumClient<Miner, Job, Solution>::reconnectQuietly() {
    try {
        reconnect();
    } catch (const std::exception& e) {
        BOOST_LOG_TRIVIAL(warning) << "stratum | " << e.what();
    }
}

template <typename Miner, typename Job, typename Solution>
void StratumClient<Miner, Job, Solution>::reconnect() {
    miner_->setJob(nullptr);
    authorized_ = false;
    connected_ = false;
    // A pool that resends its current job after the reconnection must get the
    // paused workers going again at once.
    if (currentJob_) previousJob_ = std::move(currentJob_);

    if (!failover_.host.empty()) {
        int r = retries_++;
        if (r >= maxRetries_) {
            if (failover_.host == "exit") {
                stopForGood();
                return;
            }
            std::lock_guard<std::mutex> lock(sendMutex_);
            active_ = (active_ == &primary_) ? &failover_ : &primary_;
            retries_ = 0;
        }
    }

    BOOST_LOG_TRIVIAL(info) << "stratum | Reconnecting in 3 seconds...";
    std::unique_lock<std::mutex> lock(waitMutex_);
    waitWake_.wait_for(lock, reconnectDelay_, [this] { return !running_; });
}

template <typename Miner, typename Job, typename Solution>
void StratumClient<Miner, Job, Solution>::clearRunning() {
    {
        std::lock_guard<std::mutex> lock(waitMutex_);
        running_ = false;
    }
    waitWake_.notify_all();
}

template <typename Miner, typename Job, typename Solution>
void StratumClient<Miner, Job, Solution>::stopForGood() {
    BOOST_LOG_TRIVIAL(info) << "stratum | Disconnecting";
    connected_ = false;
    clearRunning();
    if (miner_->isMining()) {
        BOOST_LOG_TRIVIAL(info) << "stratum | Stopping miner";
        miner_->stop();
    }
    std::lock_guard<std::mutex> lock(sendMutex_);
    boost::system::error_code ec;
    if (std::this_thread::get_id() != loopThread_.load()) {
        // The connection thread may be blocked in a read on this socket: a shutdown
        // wakes it, whereas closing the descriptor under it would not.
        if (socket_.is_open()) socket_.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
        return;
    }
    socket_.close(ec);
    if (ec) throw network_error(ec, "close");
}

template <typename Miner, typename Job, typename Solution>
void StratumClient<Miner, Job, Solution>::disconnect() {
    if (!connected_) return;
    stopForGood();
    // The owner joins the connection thread in the destructor; from any other
    // thread, join here, then close the socket the thread no longer reads.
    if (std::this_thread::get_id() != loopThread_.load() && workThread_) {
        if (workThread_->joinable()) workThread_->join();
        workThread_.reset();
        std::lock_guard<std::mutex> lock(sendMutex_);
        boost::system::error_code ec;
        socket_.close(ec);
        if (ec) throw network_error(ec, "close");
    }
}

template <typename Miner, typename Job, typename Solution>
void StratumClient<Miner, Job, Solution>::sendLocked(const std::string& request,
                                                     const std::string& logged) {
    std::ostream os(&requestBuffer_);
    os << request;
    BOOST_LOG_TRIVIAL(trace) << "stratum | Sending: " << logged;
    boost::system::error_code ec;
    boost::asio::write(socket_, requestBuffer_, ec);  // consumes what it wrote
    if (ec) throw network_error(ec, "write");
}

template <typename Miner, typename Job, typename Solution>
bool StratumClient<Miner, Job, Solution>::submit(const Solution* solution,
                                                 const std::string& jobId) {
    std::lock_guard<std::mutex> lock(sendMutex_);
    if (!connected_ || !authorized_) {
        BOOST_LOG_TRIVIAL(warning) << "stratum | Share dropped, not connected to the pool";
        return false;
    }
    const int id = shareId_.fetch_add(1);
    BOOST_LOG_TRIVIAL(info) << "stratum | Submitting share #" << id << ", nonce "
                            << solution->nonce.GetHex().substr(
                                   0, stratum_text::workerNonceDigits(solution->extranonceLength));
    const stratum_text::ShareParts parts =
        stratum_text::shareParts(solution->nonce, solution->solution, solution->extranonceLength);

    try {
        const std::string request = stratum_text::submitRequest(
            id, active_->user, jobId, solution->time, parts.nonce, parts.solution);
        sendLocked(request, request);
    } catch (const std::exception& e) {
        BOOST_LOG_TRIVIAL(warning) << "stratum | Share #" << id << " not sent: " << e.what();
        return false;
    }
    return true;
}

template <typename Miner, typename Job, typename Solution>
void StratumClient<Miner, Job, Solution>::processReponse(
    const json_spirit::Object& responseObject) {
    const json_spirit::Value& valId = json_spirit::find_value(responseObject, "id");
    int id = 0;
    if (valId.type() == json_spirit::int_type)
        id = static_cast<int32_t>(static_cast<uint32_t>(valId.get_int64()));

    const json_spirit::Value& valRes = json_spirit::find_value(responseObject, "result");

    switch (id) {
        case 0:
            handleNotification(responseObject);
            break;
        case 1:
            if (valRes.type() == json_spirit::array_type && valRes.get_array().size() >= 2) {
                BOOST_LOG_TRIVIAL(info) << "stratum | Subscribed to stratum server";
                miner_->setServerNonce(valRes.get_array()[1].get_str());
                const Server server = *active_;
                std::lock_guard<std::mutex> lock(sendMutex_);
                const std::string request =
                    stratum_text::authorizeRequest(server.user, server.pass);
                // The trace line is built with the mask in the password's place, so the
                // password never reaches the log, whatever else it equals.
                sendLocked(request, stratum_text::authorizeRequest(server.user, "***"));
            }
            break;
        case 2:
            authorized_ = false;
            if (valRes.type() == json_spirit::bool_type) authorized_ = valRes.get_bool();
            if (authorized_) {
                BOOST_LOG_TRIVIAL(info)
                    << "stratum | Authorized worker " << stratum_text::printable(active_->user);
                send(stratum_text::extranonceSubscribeRequest());
            } else {
                BOOST_LOG_TRIVIAL(error) << "stratum | Worker not authorized: "
                                         << stratum_text::printable(active_->user);
                disconnect();
            }
            break;
        case 3:
            break;
        default: {
            if (valRes.type() == json_spirit::bool_type && valRes.get_bool()) {
                BOOST_LOG_TRIVIAL(info) << "stratum | \x1b[32mAccepted share #" << id << "\x1b[0m";
                miner_->acceptedSolution(false);
            } else {
                BOOST_LOG_TRIVIAL(warning)
                    << "stratum | \x1b[31mRejected share #" << id << "\x1b[0m ("
                    << stratum_text::printable(stratum_detail::rejectReason(responseObject)) << ")";
                miner_->rejectedSolution(false);
            }
            break;
        }
    }
}

template <typename Miner, typename Job, typename Solution>
void StratumClient<Miner, Job, Solution>::handleNotification(
    const json_spirit::Object& responseObject) {
    const json_spirit::Value& valMethod = json_spirit::find_value(responseObject, "method");
    const std::string method =
        valMethod.type() == json_spirit::str_type ? valMethod.get_str() : std::string();
    const json_spirit::Value& valParams = json_spirit::find_value(responseObject, "params");
    if (valParams.type() != json_spirit::array_type) return;
    const json_spirit::Array& params = valParams.get_array();

    if (method == "mining.notify") {
        std::unique_ptr<Job> job(miner_->parseJob(params));
        if (!job->clean) {
            BOOST_LOG_TRIVIAL(info) << "stratum | \x1b[36mIgnoring non-clean job #"
                                    << stratum_text::printable(job->jobId) << "\x1b[0m";
            return;
        }
        BOOST_LOG_TRIVIAL(info) << "stratum | \x1b[36mReceived new job #"
                                << stratum_text::printable(job->jobId) << "\x1b[0m";
        job->setTarget(nextJobTarget_);
        if (currentJob_ && currentJob_->jobId == job->jobId) return;
        previousJob_ = std::move(currentJob_);
        currentJob_ = std::move(job);
        miner_->setJob(currentJob_.get());
    } else if (method == "mining.set_target") {
        if (params.empty()) return;
        nextJobTarget_ = params[0].get_str();
        BOOST_LOG_TRIVIAL(info) << "stratum | \x1b[35mTarget set to "
                                << stratum_text::printable(nextJobTarget_) << "\x1b[0m";
    } else if (method == "mining.set_extranonce") {
        if (params.empty()) return;
        miner_->setServerNonce(params[0].get_str());
    } else if (method == "client.reconnect") {
        if (params.size() >= 2) {
            // Both are checked before either is applied, so a bad port leaves the
            // whole entry as it was.
            const std::string host = params[0].get_str();
            const std::string port = stratum_detail::reconnectPort(params[1]);
            active_->host = host;
            active_->port = port;
        }
        BOOST_LOG_TRIVIAL(info) << "stratum | Reconnection requested";
        reconnect();
    }
}

template <typename Miner, typename Job, typename Solution>
void StratumClient<Miner, Job, Solution>::work_timeout_handler(
    const boost::system::error_code& ec) {
    if (!ec) reconnect();
}

#endif

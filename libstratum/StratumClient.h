#ifndef MORAINE_LIBSTRATUM_STRATUMCLIENT_H
#define MORAINE_LIBSTRATUM_STRATUMCLIENT_H

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/log/trivial.hpp>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "libstratum/json.h"
#include "libstratum/network_error.h"
#include "libstratum/printable.h"
#include "libstratum/share_parts.h"
#include "libstratum/stratum_timeouts.h"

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
// The port of "client.reconnect": a number from 1 to 65535, as an integer or as
// its decimal text; throws the type error for another JSON type, and
// std::runtime_error for anything else.
std::string reconnectPort(const json_spirit::Value& port);
// Connects the non-blocking socket `fd`, polling in short slices so that a
// cleared `running` ends the wait (with operation_aborted). False, with
// `error` set, when the connection failed; timed_out when it did not stand
// within `timeout`.
bool connectPolled(int fd, const boost::asio::ip::tcp::endpoint& endpoint,
                   const std::atomic<bool>& running, std::chrono::milliseconds timeout,
                   boost::system::error_code& error);
// Turns TCP keepalive on for `fd` with the timings of StratumKeepalive.
void enableKeepalive(int fd, boost::system::error_code& error);
// Waits until `fd` has input (or end of file, or an error) for at most
// `wait`; false when the wait passed without any.
bool waitReadable(int fd, std::chrono::milliseconds wait, boost::system::error_code& error);
// Writes all of `buffer` to the connected socket `fd`, consuming what went out.
// Sets `error` to timed_out when no byte goes out for `timeout`, and to
// operation_aborted when `running` is clear and the socket takes nothing more
// at once: a client that stops never waits for a pool that does not read.
void writeBounded(int fd, boost::asio::streambuf& buffer, const std::atomic<bool>& running,
                  std::chrono::milliseconds timeout, boost::system::error_code& error);

// A name lookup; the program's looks up through the system resolver.
using ResolveFunction = boost::asio::ip::tcp::resolver::results_type (*)(
    const std::string& host, const std::string& port, boost::system::error_code& error);
// The lookup resolveAbortable uses; tests put a slow one here.
extern ResolveFunction resolveName;
// Looks `host` and `port` up on a thread of its own and waits for the answer
// while `running` is set. A lookup cannot be cut short, so when the client
// stops (operation_aborted) it is left to finish by itself.
boost::asio::ip::tcp::resolver::results_type resolveAbortable(const std::string& host,
                                                              const std::string& port,
                                                              const std::atomic<bool>& running,
                                                              boost::system::error_code& error);
}  // namespace stratum_detail

// The pool client: one connection thread that connects, subscribes, authorises,
// reads the pool's lines and drives the miner, reconnecting after any failure,
// and one sender thread that writes the shares the workers queue, so that no
// worker ever waits for the network.
//
// Jobs and shares carry the number of the connection they belong to (the
// `connection` member of Job and Solution): a share is only sent on the
// connection, and so with the extranonce, its job came with.
template <typename Miner, typename Job, typename Solution>
class StratumClient {
  public:
    using Delay = StratumTimeouts::Delay;
    // A redirect target that fails this many connection attempts in a row is
    // given up for the location the client was made with.
    static constexpr int kRedirectAttempts = 3;
    // Shares waiting for the sender; more are dropped (the pool is not taking them).
    static constexpr std::size_t kMaxQueuedShares = 256;

    StratumClient(std::shared_ptr<boost::asio::io_service> io_s, Miner* m, const std::string& host,
                  const std::string& port, const std::string& user, const std::string& pass,
                  const int& retries, const int& worktimeout,
                  StratumTimeouts timeouts = StratumTimeouts());
    ~StratumClient();
    StratumClient(const StratumClient&) = delete;
    StratumClient& operator=(const StratumClient&) = delete;

    void setFailover(const std::string& host, const std::string& port);
    void setFailover(const std::string& host, const std::string& port, const std::string& user,
                     const std::string& pass);

    bool isRunning() const { return running_; }
    bool isConnected() const { return connected_ && authorized_; }
    bool current() const { return currentJob_ != nullptr; }

    // Queues one share for the sender thread and returns true; false, with a
    // log line, when it cannot go out on the current connection. Never waits
    // for the network and never throws a network error: a share that then
    // cannot be written is dropped with a warning, and the connection thread
    // reconnects.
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
    struct QueuedShare {
        int id = 0;
        std::uint64_t connection = 0;
        std::string request;
    };
    using Clock = std::chrono::steady_clock;
    // A reply that has not come yet: to a handshake request (`method`) or,
    // with `method` null, to share `shareId`.
    struct AwaitedReply {
        const char* method;
        int shareId;
        Clock::time_point deadline;
        Delay timeout;
    };

    void startWorking();
    void workLoop();
    void connect();
    // The next line from the pool, LF removed. Throws the read's network error,
    // or a time-out when a reply the client awaits is overdue.
    std::string readLine();
    // Blocks until the socket has input; throws once an awaited reply is overdue.
    void waitForInput();
    // The awaited reply that is due first; nothing while the client awaits none.
    std::optional<AwaitedReply> nextDueReply();
    // Counts from now the time the pool has to answer `method`.
    void awaitHandshakeReply(const char* method);
    bool connectTo(const boost::asio::ip::tcp::endpoint& endpoint,
                   boost::system::error_code& error);
    // A connection attempt failed; after a redirect, repeated failures send the
    // client back to where it was made to connect.
    void connectFailed();
    void reconnectQuietly();
    // Clears the running flag under the queue's mutex and wakes both waits, so
    // a wait about to begin cannot miss it.
    void clearRunning();
    // Clears the flags, stops the miner and closes the socket; no reconnection follows.
    void stopForGood();
    // One received line, LF removed: handled when it is one JSON object with members,
    // else dropped without a message.
    void handleLine(const std::string& line);
    void processReponse(const json_spirit::Object& responseObject);
    void handleNotification(const json_spirit::Object& responseObject);
    void handleShareReply(int id, const json_spirit::Object& responseObject);
    // The handler of a work timer that nothing arms. Timers of the shared
    // io_service run on the main thread, which must not reconnect under the
    // connection thread's feet; the connection thread bounds its own waits
    // on the pool instead (waitForInput, connectPolled, writeBounded).
    void work_timeout_handler(const boost::system::error_code& ec);
    // Writes one request; the caller holds sendMutex_. `logged` is the text shown in
    // the trace line (the request itself, or with the password masked).
    void sendLocked(const std::string& request, const std::string& logged);
    void send(const std::string& request) {
        std::lock_guard<std::mutex> lock(sendMutex_);
        sendLocked(request, request);
    }
    // The sender thread's body: writes queued shares until the client stops
    // and the queue is empty.
    void sendLoop();
    void sendShare(const QueuedShare& share);
    // After a read error: the write that broke this connection, when one did,
    // is the error to report (it shut the socket down to end the read).
    void throwWriteFailure();

    Server* active_;
    Server primary_;
    Server failover_;
    // The location the client was made with, where a failing redirect returns.
    const std::string homeHost_;
    const std::string homePort_;
    int redirectFailures_ = 0;

    std::atomic<bool> authorized_{false};
    std::atomic<bool> connected_{false};
    std::atomic<bool> running_{true};

    int retries_ = 0;
    int maxRetries_;
    int worktimeout_;

    Miner* miner_;
    const StratumTimeouts timeouts_;
    std::mutex sendMutex_;
    // Counts connections; 0 before the first. Changed under sendMutex_, in one
    // step with connected_.
    std::atomic<std::uint64_t> connection_{0};
    // The write that failed on connection_, if one did; under sendMutex_.
    boost::system::error_code failedWrite_;

    std::unique_ptr<Job> currentJob_;
    std::unique_ptr<Job> previousJob_;

    std::unique_ptr<std::thread> workThread_;
    std::unique_ptr<std::thread> sendThread_;
    // Set by the connection thread itself: workThread_ may still be being assigned.
    std::atomic<std::thread::id> loopThread_{};
    std::shared_ptr<boost::asio::io_service> ioService_;
    boost::asio::ip::tcp::socket socket_;

    boost::asio::streambuf requestBuffer_;
    boost::asio::streambuf responseBuffer_{stratum_text::kMaxLineLength + 1};

    std::string nextJobTarget_;
    // The subscription or authorisation reply this connection still waits for.
    std::optional<AwaitedReply> handshakeWait_;
    std::atomic<int> shareId_{4};

    // Guards the share queue and the replies awaited on this connection; the
    // reconnect wait and the sender's wait use it too, and end early when the
    // client is being destroyed.
    std::mutex queueMutex_;
    std::deque<QueuedShare> queue_;
    std::condition_variable queueWake_;
    // The shares written on this connection and not yet answered, by id, with
    // the time each went out. Ids rise in the order shares are written.
    std::map<int, Clock::time_point> awaitingReply_;
    std::condition_variable waitWake_;
};

// ---------------------------------------------------------------------------

template <typename Miner, typename Job, typename Solution>
StratumClient<Miner, Job, Solution>::StratumClient(std::shared_ptr<boost::asio::io_service> io_s,
                                                   Miner* m, const std::string& host,
                                                   const std::string& port, const std::string& user,
                                                   const std::string& pass, const int& retries,
                                                   const int& worktimeout, StratumTimeouts timeouts)
    : active_(&primary_),
      primary_{host, port, user, pass},
      homeHost_(host),
      homePort_(port),
      maxRetries_(retries),
      worktimeout_(worktimeout),
      miner_(m),
      timeouts_(timeouts),
      ioService_(std::move(io_s)),
      socket_(*ioService_) {
    startWorking();
}

template <typename Miner, typename Job, typename Solution>
StratumClient<Miner, Job, Solution>::~StratumClient() {
    clearRunning();
    // The sender gives each queued share one try that does not wait, then ends;
    // a write in progress gives up within a poll slice.
    if (sendThread_ && sendThread_->joinable()) sendThread_->join();
    sendThread_.reset();
    if (workThread_) {
        {
            // A blocked read or write returns at once; a connect or lookup in
            // progress sees the cleared flag at its next poll.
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
    sendThread_ = std::make_unique<std::thread>([this] { sendLoop(); });
    try {
        workThread_ = std::make_unique<std::thread>([this] { workLoop(); });
    } catch (...) {
        clearRunning();
        sendThread_->join();
        throw;
    }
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
            clearRunning();
            return;
        }
    }
    while (running_) {
        try {
            if (!connected_) {
                connect();
                if (!connected_) continue;
            }
            handleLine(readLine());
        } catch (const std::exception& e) {
            if (!running_) break;
            BOOST_LOG_TRIVIAL(warning) << "stratum | " << stratum_text::printable(e.what());
            // A redirect target that takes the connection but never authorises
            // (silent, closing, or no pool at all) fails like one that refuses it.
            if (connected_ && !authorized_) connectFailed();
            reconnectQuietly();
        }
    }
}

template <typename Miner, typename Job, typename Solution>
std::string StratumClient<Miner, Job, Solution>::readLine() {
    for (;;) {
        const auto data = responseBuffer_.data();
        const auto begin = boost::asio::buffers_begin(data);
        const auto end = boost::asio::buffers_end(data);
        const auto lf = std::find(begin, end, '\n');
        if (lf != end) {
            std::string line(begin, lf);
            responseBuffer_.consume(line.size() + 1);
            return line;
        }
        const std::size_t room = responseBuffer_.max_size() - responseBuffer_.size();
        if (room == 0)
            throw std::runtime_error("read_until: line longer than " +
                                     std::to_string(stratum_text::kMaxLineLength) + " bytes");
        waitForInput();
        boost::system::error_code ec;
        const std::size_t n =
            socket_.read_some(responseBuffer_.prepare(std::min<std::size_t>(room, 4096)), ec);
        responseBuffer_.commit(n);
        if (ec) {
            throwWriteFailure();
            throw network_error(ec, "read_until");
        }
    }
}

template <typename Miner, typename Job, typename Solution>
void StratumClient<Miner, Job, Solution>::waitForInput() {
    // Short slices, so that a share written meanwhile starts its own count.
    constexpr Delay kSlice = std::chrono::milliseconds(100);
    for (;;) {
        Delay wait = kSlice;
        if (const auto due = nextDueReply()) {
            const auto now = Clock::now();
            if (now >= due->deadline)
                throw std::runtime_error("no reply to " +
                                         (due->method ? std::string(due->method)
                                                      : "share #" + std::to_string(due->shareId)) +
                                         " in " + stratum_text::describeDelay(due->timeout));
            wait = std::min(wait, std::chrono::duration_cast<Delay>(due->deadline - now) +
                                      std::chrono::milliseconds(1));
        }
        boost::system::error_code ec;
        if (stratum_detail::waitReadable(socket_.native_handle(), wait, ec)) return;
        if (ec) throw network_error(ec, "read_until");
    }
}

template <typename Miner, typename Job, typename Solution>
std::optional<typename StratumClient<Miner, Job, Solution>::AwaitedReply>
StratumClient<Miner, Job, Solution>::nextDueReply() {
    std::optional<AwaitedReply> due = handshakeWait_;
    std::lock_guard<std::mutex> lock(queueMutex_);
    if (!awaitingReply_.empty()) {
        const auto& oldest = *awaitingReply_.begin();
        const AwaitedReply share{nullptr, oldest.first, oldest.second + timeouts_.shareReply,
                                 timeouts_.shareReply};
        if (!due || share.deadline < due->deadline) due = share;
    }
    return due;
}

template <typename Miner, typename Job, typename Solution>
void StratumClient<Miner, Job, Solution>::awaitHandshakeReply(const char* method) {
    handshakeWait_ =
        AwaitedReply{method, 0, Clock::now() + timeouts_.handshakeReply, timeouts_.handshakeReply};
}

template <typename Miner, typename Job, typename Solution>
void StratumClient<Miner, Job, Solution>::throwWriteFailure() {
    std::lock_guard<std::mutex> lock(sendMutex_);
    if (failedWrite_) throw network_error(failedWrite_, "write");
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
        stratum_detail::enableKeepalive(socket_.native_handle(), error);
        if (error) return false;
        socket_.native_non_blocking(true, error);
        if (error) return false;
        fd = socket_.native_handle();
    }
    // The connect runs non-blocking and is polled in short slices, outside the
    // send lock, so that a client being destroyed never waits for an unreachable host.
    if (!stratum_detail::connectPolled(fd, endpoint, running_, timeouts_.connect, error))
        return false;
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

    boost::system::error_code ec;
    auto endpoints = stratum_detail::resolveAbortable(host, port, running_, ec);
    if (!running_) return;
    if (ec) {
        // Logged as the connection loop logs every failure, and counted as a failed attempt.
        BOOST_LOG_TRIVIAL(warning)
            << "stratum | " << stratum_text::printable(network_error(ec, "resolve").what());
        connectFailed();
        reconnectQuietly();
        return;
    }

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
        connectFailed();
        reconnectQuietly();
        return;
    }

    BOOST_LOG_TRIVIAL(info) << "stratum | Connected!";
    // A new connection starts clean: nothing half-read from the old one is joined
    // to its lines, and nothing half-written (it may hold the password) goes out.
    responseBuffer_.consume(responseBuffer_.size());
    std::lock_guard<std::mutex> lock(sendMutex_);
    // One step for the sender, which checks both under this lock: it must never
    // see the new connection as up while it still carries the old number, or a
    // share of the old connection would go out on the new socket.
    ++connection_;
    connected_ = true;
    failedWrite_.clear();
    {
        std::lock_guard<std::mutex> queueLock(queueMutex_);
        awaitingReply_.clear();
    }
    requestBuffer_.consume(requestBuffer_.size());
    const std::string request = stratum_text::subscribeRequest(miner_->userAgent(), host, port);
    sendLocked(request, request);
    awaitHandshakeReply("mining.subscribe");
    shareId_ = 4;
}

template <typename Miner, typename Job, typename Solution>
void StratumClient<Miner, Job, Solution>::connectFailed() {
    // Away from home only after a redirect: nothing else changes the active entry's place.
    const bool redirected = active_->host != homeHost_ || active_->port != homePort_;
    if (!redirected || ++redirectFailures_ < kRedirectAttempts) return;
    BOOST_LOG_TRIVIAL(info) << "stratum | Redirect target "
                            << stratum_text::printable(active_->host) << ":"
                            << stratum_text::printable(active_->port) << " failed "
                            << kRedirectAttempts << " times in a row, returning to "
                            << stratum_text::printable(homeHost_) << ":"
                            << stratum_text::printable(homePort_);
    active_->host = homeHost_;
    active_->port = homePort_;
    redirectFailures_ = 0;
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
    handshakeWait_.reset();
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
            std::lock_guard<std::mutex> queueLock(queueMutex_);  // submit reads the user name
            active_ = (active_ == &primary_) ? &failover_ : &primary_;
            retries_ = 0;
        }
    }

    BOOST_LOG_TRIVIAL(info) << "stratum | Reconnecting in 3 seconds...";
    std::unique_lock<std::mutex> lock(queueMutex_);
    waitWake_.wait_for(lock, timeouts_.reconnectDelay, [this] { return !running_; });
}

template <typename Miner, typename Job, typename Solution>
void StratumClient<Miner, Job, Solution>::clearRunning() {
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        running_ = false;
    }
    waitWake_.notify_all();
    queueWake_.notify_all();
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
    // After one failed write the connection is done for: the next must not
    // wait out the time-out again.
    if (failedWrite_) throw network_error(failedWrite_, "write");
    std::ostream os(&requestBuffer_);
    os << request;
    BOOST_LOG_TRIVIAL(trace) << "stratum | Sending: " << logged;
    boost::system::error_code ec;
    stratum_detail::writeBounded(socket_.native_handle(), requestBuffer_, running_, timeouts_.write,
                                 ec);
    if (ec) {
        failedWrite_ = ec;
        // Ends the connection thread's read, so that it reports this failure
        // and reconnects.
        boost::system::error_code ignored;
        if (socket_.is_open())
            socket_.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
        throw network_error(ec, "write");
    }
}

template <typename Miner, typename Job, typename Solution>
bool StratumClient<Miner, Job, Solution>::submit(const Solution* solution,
                                                 const std::string& jobId) {
    std::lock_guard<std::mutex> lock(queueMutex_);
    // Once the client stops, the sender may have ended: nothing more is queued.
    if (!running_ || !connected_ || !authorized_) {
        BOOST_LOG_TRIVIAL(warning) << "stratum | Share dropped, not connected to the pool";
        return false;
    }
    if (solution->connection != connection_) {
        BOOST_LOG_TRIVIAL(info)
            << "stratum | Share dropped, its job came on an earlier connection to the pool";
        return false;
    }
    if (queue_.size() >= kMaxQueuedShares) {
        BOOST_LOG_TRIVIAL(warning) << "stratum | Share dropped, the pool is not taking shares";
        return false;
    }
    const int id = shareId_.fetch_add(1);
    BOOST_LOG_TRIVIAL(info) << "stratum | Submitting share #" << id << ", nonce "
                            << solution->nonce.GetHex().substr(
                                   0, stratum_text::workerNonceDigits(solution->extranonceLength));
    const stratum_text::ShareParts parts =
        stratum_text::shareParts(solution->nonce, solution->solution, solution->extranonceLength);
    queue_.push_back(
        QueuedShare{id, solution->connection,
                    stratum_text::submitRequest(id, active_->user, jobId, solution->time,
                                                parts.nonce, parts.solution)});
    queueWake_.notify_one();
    return true;
}

template <typename Miner, typename Job, typename Solution>
void StratumClient<Miner, Job, Solution>::sendLoop() {
    for (;;) {
        QueuedShare share;
        {
            std::unique_lock<std::mutex> lock(queueMutex_);
            queueWake_.wait(lock, [this] { return !queue_.empty() || !running_; });
            if (queue_.empty()) return;
            share = std::move(queue_.front());
            queue_.pop_front();
        }
        sendShare(share);
    }
}

template <typename Miner, typename Job, typename Solution>
void StratumClient<Miner, Job, Solution>::sendShare(const QueuedShare& share) {
    std::lock_guard<std::mutex> lock(sendMutex_);
    if (share.connection != connection_) {
        BOOST_LOG_TRIVIAL(info) << "stratum | Share #" << share.id
                                << " dropped, its job came on an earlier connection to the pool";
        return;
    }
    if (!connected_ || failedWrite_) {
        BOOST_LOG_TRIVIAL(warning)
            << "stratum | Share #" << share.id << " not sent: the connection to the pool is down";
        return;
    }
    {
        // Awaited before it goes out, as the pool may answer before the write returns.
        std::lock_guard<std::mutex> queueLock(queueMutex_);
        awaitingReply_.emplace(share.id, Clock::now());
    }
    try {
        sendLocked(share.request, share.request);
    } catch (const network_error& e) {
        {
            std::lock_guard<std::mutex> queueLock(queueMutex_);
            awaitingReply_.erase(share.id);
        }
        BOOST_LOG_TRIVIAL(warning) << "stratum | Share #" << share.id << " not sent: " << e.what();
    }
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
                awaitHandshakeReply("mining.authorize");
            }
            break;
        case 2:
            handshakeWait_.reset();
            authorized_ = false;
            if (valRes.type() == json_spirit::bool_type) authorized_ = valRes.get_bool();
            if (authorized_) {
                // Only a pool that authorises the worker proves a redirect good.
                redirectFailures_ = 0;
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
        default:
            handleShareReply(id, responseObject);
            break;
    }
}

template <typename Miner, typename Job, typename Solution>
void StratumClient<Miner, Job, Solution>::handleShareReply(
    int id, const json_spirit::Object& responseObject) {
    {
        // Only a share written on this connection and not yet answered is counted:
        // a repeated answer, one for a share never sent or for one of an earlier
        // connection would make the rates lie.
        std::lock_guard<std::mutex> lock(queueMutex_);
        if (awaitingReply_.erase(id) == 0) {
            BOOST_LOG_TRIVIAL(debug)
                << "stratum | Ignoring reply #" << id << ", no share of this connection awaits it";
            return;
        }
    }
    const json_spirit::Value& valRes = json_spirit::find_value(responseObject, "result");
    if (valRes.type() == json_spirit::bool_type && valRes.get_bool()) {
        BOOST_LOG_TRIVIAL(info) << "stratum | \x1b[32mAccepted share #" << id << "\x1b[0m";
        miner_->acceptedSolution(false);
    } else {
        BOOST_LOG_TRIVIAL(warning)
            << "stratum | \x1b[31mRejected share #" << id << "\x1b[0m ("
            << stratum_text::printable(stratum_detail::rejectReason(responseObject)) << ")";
        miner_->rejectedSolution(false);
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
        job->connection = connection_;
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
            // Both are checked before either is applied, so a refused target
            // leaves the whole entry as it was.
            const std::string host = params[0].get_str();
            const std::string port = stratum_detail::reconnectPort(params[1]);
            if (host.empty()) throw std::runtime_error("client.reconnect: empty host");
            active_->host = host;
            active_->port = port;
            redirectFailures_ = 0;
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

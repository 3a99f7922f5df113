#ifndef MORAINE_DRIVER_API_H
#define MORAINE_DRIVER_API_H

#include <boost/asio.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

// The local status server: TCP on 127.0.0.1, one JSON reply line per request
// line ("status" gets the rates, anything else the invalid-request reply).
// It owns no thread; every handler runs inside API::poll on the caller's thread.

// Shared by the server and its clients, which may outlive it.
struct ApiClientCount {
    int live = 0;
    // Set while the server holds off accepting because every slot is taken;
    // the client that ends next calls it once. Cleared when the server goes.
    std::function<void()> on_free;
};

// One accepted connection. Reads a line, writes its reply in full, and only
// then reads the next line, so a peer that never reads blocks nobody. A peer
// that takes longer than the idle time to send a whole line and take its
// reply is closed, so that idle peers cannot hold every slot.
class Client : public std::enable_shared_from_this<Client> {
  public:
    // Longest request line, CR and LF not counted; a longer one closes the connection.
    static constexpr std::size_t kMaxLineLength = 4096;

    Client(boost::asio::ip::tcp::socket socket, std::shared_ptr<ApiClientCount> count,
           std::chrono::steady_clock::duration idle_timeout);
    virtual ~Client();

    void Start();
    void ReadResponse(const boost::system::error_code& ec, std::size_t bytes_transferred);
    // Starts sending the reply to `line`; true when the send was started.
    bool Parse(const std::string& line);

  private:
    // Gives the next line and its reply the idle time, from now.
    void arm_idle_timer();

    boost::asio::ip::tcp::socket socket;
    boost::asio::streambuf buffer;
    std::string reply;  // the reply being written; kept until the write completes
    std::shared_ptr<ApiClientCount> count;
    std::chrono::steady_clock::duration idle_timeout;
    boost::asio::steady_timer idle_timer;
};

class API {
  public:
    // At most this many connections at once; more wait in the listen backlog.
    static constexpr int kMaxClients = 16;
    // At most this many handlers run in one call of poll.
    static constexpr int kMaxHandlersPerPoll = 64;
    static constexpr std::chrono::seconds kDefaultIdleTimeout{10};

    explicit API(std::shared_ptr<boost::asio::io_service> io_service,
                 std::chrono::steady_clock::duration idle_timeout = kDefaultIdleTimeout);
    virtual ~API();

    API(const API&) = delete;
    API& operator=(const API&) = delete;

    // Listens on 127.0.0.1:port. False (with a log line) when the port is
    // outside 1..65535 or cannot be bound; throws boost::system::system_error
    // when the socket cannot be opened, configured or set listening.
    bool start(int port);
    // Starts one accept, or, with every slot taken, leaves the next peer in
    // the listen backlog until a client ends.
    void do_accept();
    // Runs ready handlers without waiting, at most kMaxHandlersPerPoll of them.
    // True when it ran at least one and none was left over; false when none
    // ran, when the budget ran out (the rest runs on the next call), or when a
    // handler threw (logged). So "call until false" stays bounded.
    bool poll();

  private:
    std::shared_ptr<boost::asio::io_service> io_service;
    boost::asio::ip::tcp::acceptor acceptor;
    boost::asio::ip::tcp::socket socket;  // the next peer's
    std::shared_ptr<ApiClientCount> clients;
    std::chrono::steady_clock::duration idle_timeout;
    // When a peer that was gone before its accept was last logged; a burst of
    // such peers logs about one line a second.
    std::chrono::steady_clock::time_point peer_gone_logged;
    // Expires with the server, so a late accept handler touches nothing of it.
    std::shared_ptr<bool> alive;
};

#endif

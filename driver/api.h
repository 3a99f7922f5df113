#ifndef MORAINE_DRIVER_API_H
#define MORAINE_DRIVER_API_H

#include <boost/asio.hpp>
#include <cstddef>
#include <memory>
#include <string>

// The local status server: TCP on 127.0.0.1, one JSON reply line per request
// line ("status" gets the rates, anything else the invalid-request reply).
// It owns no thread; every handler runs inside API::poll on the caller's thread.

// Shared by the server and its clients, which may outlive it.
struct ApiClientCount {
    int live = 0;
};

// One accepted connection. Reads a line, writes its reply in full, and only
// then reads the next line, so a peer that never reads blocks nobody.
class Client : public std::enable_shared_from_this<Client> {
  public:
    // Longest request line, CR and LF not counted; a longer one closes the connection.
    static constexpr std::size_t kMaxLineLength = 4096;

    Client(boost::asio::ip::tcp::socket socket, std::shared_ptr<ApiClientCount> count);
    virtual ~Client();

    void Start();
    void ReadResponse(const boost::system::error_code& ec, std::size_t bytes_transferred);
    // Starts sending the reply to `line`; true when the send was started.
    bool Parse(const std::string& line);

  private:
    boost::asio::ip::tcp::socket socket;
    boost::asio::streambuf buffer;
    std::string reply;  // the reply being written; kept until the write completes
    std::shared_ptr<ApiClientCount> count;
};

class API {
  public:
    // At most this many connections at once; more are closed on accept.
    static constexpr int kMaxClients = 16;
    // At most this many handlers run in one call of poll.
    static constexpr int kMaxHandlersPerPoll = 64;

    explicit API(std::shared_ptr<boost::asio::io_service> io_service);
    virtual ~API();

    API(const API&) = delete;
    API& operator=(const API&) = delete;

    // Listens on 127.0.0.1:port. False (with a log line) when the port is
    // outside 1..65535 or cannot be bound; throws boost::system::system_error
    // when the socket cannot be opened, configured or set listening.
    bool start(int port);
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
    // Expires with the server, so a late accept handler touches nothing of it.
    std::shared_ptr<bool> alive;
};

#endif

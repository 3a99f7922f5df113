#include "driver/api.h"

#include <algorithm>
#include <boost/log/trivial.hpp>
#include <cerrno>
#include <istream>
#include <locale>
#include <sstream>

#include "libstratum/network_error.h"
#include "libstratum/printable.h"
#include "libstratum/speed.h"

using boost::asio::ip::tcp;

namespace {

std::string code_text(const boost::system::error_code& ec) {
    return std::string(ec.category().name()) + ":" + std::to_string(ec.value());
}

// The line as the contents of a JSON string. Control characters and bytes of
// 0x80 and above are escaped too, so the reply is valid JSON (and UTF-8)
// whatever the peer sent.
std::string json_string_contents(const std::string& s) {
    static const char* const hex = "0123456789abcdef";
    std::string out;
    out.reserve(s.size());
    for (char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c >= 0x80) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xf];
        } else {
            out += ch;
        }
    }
    return out;
}

std::string status_result() {
    BOOST_LOG_TRIVIAL(debug) << "api | Responding to status request";
    const double shares = speed.GetShareSpeed();
    const double accepted = speed.GetShareOKSpeed();
    // Shares still waiting for the pool's answer count as rejected; the
    // difference of two rates read at different moments may dip below zero.
    const double rejected = std::max(0.0, shares * 60 - accepted * 60);
    std::ostringstream os;
    os.imbue(std::locale::classic());
    os << "{\"interval_seconds\":" << 15 << ",\"speed_ips\":" << speed.GetHashSpeed()
       << ",\"speed_sps\":" << speed.GetSolutionSpeed()
       << ",\"accepted_per_minute\":" << accepted * 60 << ",\"rejected_per_minute\":" << rejected
       << "},\"error\":null}";
    return os.str();
}

}  // namespace

Client::Client(tcp::socket socket_, std::shared_ptr<ApiClientCount> count_,
               std::chrono::steady_clock::duration idle_timeout_)
    : socket(std::move(socket_)),
      buffer(kMaxLineLength + 2),
      count(std::move(count_)),
      idle_timeout(idle_timeout_),
      idle_timer(socket.get_executor()) {
    ++count->live;
}

Client::~Client() {
    boost::system::error_code ignored;
    socket.close(ignored);
    --count->live;
    if (count->on_free) {
        // Taken out first: it starts an accept, which may set it again.
        auto resume = std::move(count->on_free);
        count->on_free = nullptr;
        resume();
    }
}

void Client::arm_idle_timer() {
    idle_timer.expires_after(idle_timeout);
    std::weak_ptr<Client> weak = shared_from_this();
    idle_timer.async_wait([weak](const boost::system::error_code& ec) {
        auto self = weak.lock();
        if (ec || !self) return;
        // A wait that had already expired when the timer was set again still
        // completes without an error; only the current expiry counts.
        if (self->idle_timer.expiry() > std::chrono::steady_clock::now()) return;
        BOOST_LOG_TRIVIAL(debug) << "api | Connection idle too long, closing";
        // Ends the pending read or write, and with it the client.
        boost::system::error_code ignored;
        self->socket.close(ignored);
    });
}

void Client::Start() {
    // One deadline for the next line and its reply: the timer runs on while
    // the reply is written, and the next read starts it again.
    arm_idle_timer();
    auto self = shared_from_this();
    boost::asio::async_read_until(
        socket, buffer, '\n',
        [self](const boost::system::error_code& ec, std::size_t n) { self->ReadResponse(ec, n); });
}

void Client::ReadResponse(const boost::system::error_code& ec, std::size_t bytes_transferred) {
    if (ec) {
        if (ec == boost::asio::error::not_found)
            BOOST_LOG_TRIVIAL(debug) << "api | Request line too long, closing connection";
        else
            BOOST_LOG_TRIVIAL(debug) << "api | Connection lost";
        return;
    }
    if (bytes_transferred == 0) return;

    std::istream is(&buffer);
    std::string line;
    std::getline(is, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kMaxLineLength) {
        BOOST_LOG_TRIVIAL(debug) << "api | Request line too long, closing connection";
        return;
    }
    BOOST_LOG_TRIVIAL(trace) << "api | Received: " << stratum_text::printable(line);
    // The next read starts once the reply is out (see Parse).
    Parse(line);
}

bool Client::Parse(const std::string& line) {
    reply = "{\"method\":\"" + json_string_contents(line) + "\",\"result\":";
    if (line == "status") {
        reply += status_result();
    } else {
        BOOST_LOG_TRIVIAL(debug) << "api | Invalid request: " << stratum_text::printable(line);
        reply += "false,\"error\":\"Invalid request.\"}";
    }
    reply += "\n";
    BOOST_LOG_TRIVIAL(trace) << "api | Sending: " << reply;

    auto self = shared_from_this();
    boost::asio::async_write(socket, boost::asio::buffer(reply),
                             [self](const boost::system::error_code& ec, std::size_t) {
                                 if (ec) {
                                     BOOST_LOG_TRIVIAL(debug) << "api | " << code_text(ec);
                                     return;
                                 }
                                 self->Start();
                             });
    return true;
}

API::API(std::shared_ptr<boost::asio::io_service> io_service_,
         std::chrono::steady_clock::duration idle_timeout_)
    : io_service(std::move(io_service_)),
      acceptor(*io_service),
      socket(*io_service),
      clients(std::make_shared<ApiClientCount>()),
      idle_timeout(idle_timeout_),
      peer_gone_logged(std::chrono::steady_clock::now() - std::chrono::seconds(1)),
      alive(std::make_shared<bool>(true)) {}

API::~API() {
    alive.reset();
    clients->on_free = nullptr;
    boost::system::error_code ignored;
    acceptor.close(ignored);
}

bool API::start(int port) {
    if (port < 1 || port > 65535) {
        // Refused rather than wrapped to another port.
        BOOST_LOG_TRIVIAL(info) << "api | Failed to bind local port " << port << " err: "
                                << code_text(boost::system::error_code(
                                       EINVAL, boost::system::system_category()));
        return false;
    }
    const tcp::endpoint endpoint(boost::asio::ip::address_v4::loopback(),
                                 static_cast<unsigned short>(port));
    boost::system::error_code ec;
    acceptor.open(endpoint.protocol(), ec);
    if (ec) throw network_error(ec, "open");
    acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (ec) throw network_error(ec, "set_option");
    acceptor.bind(endpoint, ec);
    if (ec) {
        BOOST_LOG_TRIVIAL(info) << "api | Failed to bind local port " << port
                                << " err: " << code_text(ec);
        return false;
    }
    acceptor.listen(128, ec);
    if (ec) throw network_error(ec, "listen");
    do_accept();
    BOOST_LOG_TRIVIAL(info) << "api | Listening on port " << port;
    return true;
}

void API::do_accept() {
    if (clients->live >= kMaxClients) {
        // Not accepting leaves further peers queued by the system, to be
        // served in turn, rather than taken and turned away.
        clients->on_free = [this] { do_accept(); };
        return;
    }
    std::weak_ptr<bool> token = alive;
    acceptor.async_accept(socket, [this, token](const boost::system::error_code& ec) {
        if (token.expired() || !acceptor.is_open()) return;
        if (!ec) {
            boost::system::error_code peer_ec;
            const tcp::endpoint peer = socket.remote_endpoint(peer_ec);
            if (peer_ec) {
                // A flood of peers that reset before being accepted must not
                // flood the log as well.
                const auto now = std::chrono::steady_clock::now();
                if (now - peer_gone_logged >= std::chrono::seconds(1)) {
                    peer_gone_logged = now;
                    BOOST_LOG_TRIVIAL(error)
                        << "api | " << network_error(peer_ec, "remote_endpoint").what();
                }
                boost::system::error_code ignored;
                socket.close(ignored);
            } else {
                BOOST_LOG_TRIVIAL(debug) << "api | Accepted " << peer;
                std::make_shared<Client>(std::move(socket), clients, idle_timeout)->Start();
                // A moved-from socket is closed and ready for the next accept.
            }
        }
        do_accept();
    });
}

bool API::poll() {
    try {
        // poll_one stops an io_service that ran out of work; undo that.
        if (io_service->stopped()) io_service->restart();
        int ran = 0;
        while (ran < kMaxHandlersPerPoll) {
            if (io_service->poll_one() == 0) return ran > 0;
            ++ran;
        }
        return false;
    } catch (const std::exception& e) {
        BOOST_LOG_TRIVIAL(error) << "api | " << e.what();
        return false;
    }
}

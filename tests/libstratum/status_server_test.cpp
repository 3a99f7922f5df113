#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "driver/api.h"
#include "libstratum/speed.h"
#include "tests/stratum/log_capture.h"

using boost::asio::ip::tcp;
using namespace std::chrono_literals;

namespace {

const std::string kZeroStatus =
    "{\"method\":\"status\",\"result\":{\"interval_seconds\":15,\"speed_ips\":0,\"speed_sps\":0,"
    "\"accepted_per_minute\":0,\"rejected_per_minute\":0},\"error\":null}\n";

std::string invalid_reply(const std::string& escapedLine) {
    return "{\"method\":\"" + escapedLine + "\",\"result\":false,\"error\":\"Invalid request.\"}\n";
}

int free_port() {
    boost::asio::io_service io;
    tcp::acceptor a(io, tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0));
    return a.local_endpoint().port();
}

// A peer of the server, driven from the test thread; every wait runs the
// server's handlers, as the mining loop does.
class Peer {
  public:
    Peer(boost::asio::io_service& io, int port, API& api) : socket_(io), api_(api) {
        socket_.connect(tcp::endpoint(boost::asio::ip::address_v4::loopback(),
                                      static_cast<unsigned short>(port)));
        socket_.non_blocking(true);
    }

    void send(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            boost::system::error_code ec;
            done += socket_.write_some(
                boost::asio::buffer(bytes.data() + done, bytes.size() - done), ec);
            if (ec == boost::asio::error::would_block)
                api_.poll();
            else if (ec)
                throw boost::system::system_error(ec);
        }
    }
    // Sends what fits without blocking; the number of bytes taken.
    size_t sendSome(const std::string& bytes) {
        boost::system::error_code ec;
        return socket_.write_some(boost::asio::buffer(bytes), ec);
    }
    // Sends requests without reading a reply until the server stops taking
    // them, its replies piled up unread; the number of bytes taken. Long
    // lines fill the buffers with few requests.
    size_t floodUnread() {
        std::string requests;
        for (int i = 0; i < 100; ++i) requests += std::string(Client::kMaxLineLength, 'x') + "\n";
        size_t taken = 0;
        for (int idle = 0; idle < 100;) {
            const size_t n = sendSome(requests);
            taken += n;
            idle = n == 0 ? idle + 1 : 0;
            while (api_.poll()) {
            }
        }
        return taken;
    }

    // The next reply line (LF included), "" on a timeout, "<closed>" when the server closed.
    std::string readLine(std::chrono::milliseconds timeout = 5000ms) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const size_t lf = received_.find('\n');
            if (lf != std::string::npos) {
                std::string line = received_.substr(0, lf + 1);
                received_.erase(0, lf + 1);
                return line;
            }
            if (closed_) return "<closed>";
            if (std::chrono::steady_clock::now() > deadline) return "";
            pump();
        }
    }
    bool closedByServer() { return readLine() == "<closed>"; }
    // Reads and drops whatever arrives; true once the server has closed.
    bool closesBy(std::chrono::steady_clock::time_point deadline) {
        while (!closed_ && std::chrono::steady_clock::now() < deadline) {
            pump();
            received_.clear();
        }
        return closed_;
    }
    // Runs the server a while and tells whether anything arrived.
    bool quietFor(std::chrono::milliseconds span) {
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end) pump();
        return received_.empty() && !closed_;
    }
    void close() { socket_.close(); }
    // Closes with a reset rather than an orderly shutdown.
    void reset() {
        socket_.set_option(boost::asio::socket_base::linger(true, 0));
        socket_.close();
    }

  private:
    void pump() {
        api_.poll();
        char buf[65536];
        boost::system::error_code ec;
        const size_t n = socket_.read_some(boost::asio::buffer(buf), ec);
        if (!ec)
            received_.append(buf, n);
        else if (ec == boost::asio::error::would_block)
            std::this_thread::sleep_for(1ms);
        else
            closed_ = true;
    }

    tcp::socket socket_;
    API& api_;
    std::string received_;
    bool closed_ = false;
};

class StatusServer : public ::testing::Test {
  protected:
    void SetUp() override { startServer(API::kDefaultIdleTimeout); }
    void startServer(std::chrono::steady_clock::duration idle) {
        speed.Reset();
        api.reset(new API(io, idle));
        port = free_port();
        ASSERT_TRUE(api->start(port));
    }
    std::unique_ptr<Peer> connect() { return std::unique_ptr<Peer>(new Peer(peer_io, port, *api)); }

    LogCapture log;
    boost::asio::io_service peer_io;
    std::shared_ptr<boost::asio::io_service> io = std::make_shared<boost::asio::io_service>();
    std::unique_ptr<API> api;
    int port = 0;
};

bool is_json_object(const std::string& line) {
    boost::json::error_code ec;
    const boost::json::value v = boost::json::parse(line, ec);  // strict: UTF-8 checked too
    return !ec && v.is_object();
}

}  // namespace

TEST_F(StatusServer, AnswersEachLineWithItsExactReply) {
    EXPECT_TRUE(
        log.has(boost::log::trivial::info, "api | Listening on port " + std::to_string(port)));
    struct Case {
        std::string request;
        std::string reply;
    };
    const Case cases[] = {
        {"status\n", kZeroStatus},
        {"status\r\n", kZeroStatus},
        {"STATUS\n", invalid_reply("STATUS")},
        {"status \n", invalid_reply("status ")},
        {"\n", invalid_reply("")},
        {"say \"hi\" \\o/\n", invalid_reply("say \\\"hi\\\" \\\\o/")},
        {std::string("\x01\tx\x7f\xc3\xa9\xff\0z\n", 10),
         invalid_reply("\\u0001\\u0009x\x7f\\u00c3\\u00a9\\u00ff\\u0000z")},
        {"a\rb\r\r\n", invalid_reply("a\\u000db\\u000d")},
    };
    auto peer = connect();  // one connection: it stays open after an invalid request
    for (const Case& c : cases) {
        peer->send(c.request);
        const std::string reply = peer->readLine();
        EXPECT_EQ(reply, c.reply);
        EXPECT_TRUE(is_json_object(reply)) << reply;
    }
}

TEST_F(StatusServer, RatesComeFromSpeedAndRejectedIsNeverNegative) {
    // Accepted shares without submitted ones: the difference would be negative.
    speed.AddShareOK();
    speed.AddShareOK();
    speed.AddHash();
    std::this_thread::sleep_for(5ms);
    auto peer = connect();
    peer->send("status\n");
    const std::string reply = peer->readLine();
    ASSERT_TRUE(is_json_object(reply)) << reply;
    const boost::json::object result = boost::json::parse(reply).at("result").as_object();
    EXPECT_EQ(result.at("interval_seconds").as_int64(), 15);
    EXPECT_GT(result.at("speed_ips").to_number<double>(), 0);
    EXPECT_GT(result.at("accepted_per_minute").to_number<double>(), 0);
    EXPECT_EQ(result.at("rejected_per_minute").to_number<double>(), 0);
    EXPECT_TRUE(boost::json::parse(reply).at("error").is_null());
}

TEST_F(StatusServer, LinesSplitOrJoinedInPacketsAreAnsweredInOrder) {
    auto peer = connect();
    peer->send("sta");
    EXPECT_TRUE(peer->quietFor(50ms));  // no reply before the LF
    peer->send("tus\n");
    EXPECT_EQ(peer->readLine(), kZeroStatus);
    peer->send("status\nnope\n");
    EXPECT_EQ(peer->readLine(), kZeroStatus);
    EXPECT_EQ(peer->readLine(), invalid_reply("nope"));
}

TEST_F(StatusServer, OverLongLineClosesOnlyThatConnection) {
    auto longest = connect();
    longest->send(std::string(Client::kMaxLineLength, 'x') + "\r\n");
    EXPECT_EQ(longest->readLine(), invalid_reply(std::string(Client::kMaxLineLength, 'x')));

    auto tooLong = connect();
    tooLong->send(std::string(Client::kMaxLineLength + 1, 'x') + "\n");
    EXPECT_TRUE(tooLong->closedByServer());
    auto endless = connect();
    endless->send(std::string(100000, 'y'));
    EXPECT_TRUE(endless->closedByServer());

    longest->send("status\n");
    EXPECT_EQ(longest->readLine(), kZeroStatus);
}

TEST_F(StatusServer, PeerThatNeverReadsBlocksNobody) {
    auto stuck = connect();
    // far more replies than the socket buffers hold
    EXPECT_GT(stuck->floodUnread(), 1000000u);

    auto other = connect();
    other->send("status\n");
    EXPECT_EQ(other->readLine(), kZeroStatus);
}

TEST_F(StatusServer, ClientsBeyondTheLimitWaitForAFreeSlot) {
    std::vector<std::unique_ptr<Peer>> held;
    for (int i = 0; i < API::kMaxClients; ++i) {
        held.push_back(connect());
        held.back()->send("status\n");
        ASSERT_EQ(held.back()->readLine(), kZeroStatus);
    }
    std::vector<std::unique_ptr<Peer>> waiting;
    for (int i = 0; i < 4; ++i) {
        waiting.push_back(connect());
        waiting.back()->send("status\n");
    }
    // Neither answered nor turned away while every slot is held.
    for (auto& w : waiting) EXPECT_TRUE(w->quietFor(50ms));

    // Each client that leaves lets the next waiting one in.
    for (size_t i = 0; i < waiting.size(); ++i) {
        held[i]->close();
        EXPECT_EQ(waiting[i]->readLine(), kZeroStatus) << i;
        if (i + 1 < waiting.size()) {
            EXPECT_TRUE(waiting[i + 1]->quietFor(20ms)) << i;
        }
    }
    for (size_t i = waiting.size(); i < held.size(); ++i) {
        held[i]->send("status\n");
        EXPECT_EQ(held[i]->readLine(), kZeroStatus) << i;
    }
}

class StatusServerShortIdle : public StatusServer {
  protected:
    static constexpr std::chrono::milliseconds kIdle{300};
    void SetUp() override { startServer(kIdle); }
};

TEST_F(StatusServerShortIdle, IdlePeersHoldingEverySlotAreClosedForANewClient) {
    struct Case {
        const char* name;
        std::function<void(Peer&)> begin;  // once, after connecting
        std::string trickle;               // sent again and again while the newcomer waits
    };
    const Case cases[] = {
        {"sends nothing", [](Peer&) {}, ""},
        {"half a line", [](Peer& p) { p.send("sta"); }, ""},
        {"a byte now and then, never a whole line", [](Peer&) {}, "s"},
        {"silent after one reply",
         [](Peer& p) {
             p.send("status\n");
             EXPECT_EQ(p.readLine(), kZeroStatus);
         },
         ""},
        {"never reads its replies", [](Peer& p) { p.floodUnread(); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startServer(kIdle);
        std::vector<std::unique_ptr<Peer>> hostile;
        for (int i = 0; i < API::kMaxClients; ++i) {
            hostile.push_back(connect());
            c.begin(*hostile.back());
        }
        auto newcomer = connect();
        newcomer->send("status\n");
        std::string reply;
        const auto deadline = std::chrono::steady_clock::now() + kIdle + 5s;
        while (reply.empty() && std::chrono::steady_clock::now() < deadline) {
            if (!c.trickle.empty()) {
                for (auto& h : hostile) h->sendSome(c.trickle);
            }
            reply = newcomer->readLine(kIdle / 4);
        }
        ASSERT_EQ(reply, kZeroStatus);
        const auto by = std::chrono::steady_clock::now() + kIdle + 5s;
        for (auto& h : hostile) EXPECT_TRUE(h->closesBy(by));
    }
}

TEST_F(StatusServerShortIdle, ClientThatKeepsAskingStaysOpen) {
    auto peer = connect();
    const auto end = std::chrono::steady_clock::now() + 4 * kIdle;
    while (std::chrono::steady_clock::now() < end) {
        peer->send("status\n");
        ASSERT_EQ(peer->readLine(), kZeroStatus);
        ASSERT_TRUE(peer->quietFor(kIdle / 6));
    }
    EXPECT_EQ(log.count_containing("api | Connection idle too long"), 0);
}

TEST_F(StatusServer, BurstOfPeersResetBeforeAcceptLogsAboutOneLineASecond) {
    // Queued by the system while nothing polls the server, then reset.
    const int burst = 100;
    for (int i = 0; i < burst; ++i) connect()->reset();
    const auto began = std::chrono::steady_clock::now();
    auto peer = connect();  // accepted after the whole burst
    peer->send("status\n");
    EXPECT_EQ(peer->readLine(), kZeroStatus);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began);
    const int lines = log.count_containing("api | remote_endpoint: ");
    EXPECT_GE(lines, 1);
    EXPECT_LE(lines, 1 + seconds.count());
}

TEST_F(StatusServer, PeerThatClosesAtOnceLeavesTheServerAccepting) {
    connect()->close();
    auto peer = connect();
    peer->send("status\n");
    EXPECT_EQ(peer->readLine(), kZeroStatus);
    EXPECT_GE(log.count_containing("api | Connection lost"), 1);
    EXPECT_GE(log.count_containing("api | Accepted 127.0.0.1:"), 2);
}

TEST(StatusServerStart, RefusesPortsOutsideTheRangeAndTakenPorts) {
    LogCapture log;
    auto io = std::make_shared<boost::asio::io_service>();
    for (int port : {0, -1, 65536, 70000}) {
        API api(io);
        EXPECT_FALSE(api.start(port));
        EXPECT_TRUE(
            log.has(boost::log::trivial::info,
                    "api | Failed to bind local port " + std::to_string(port) + " err: system:22"))
            << port;
    }
    // Taken by another listener.
    tcp::acceptor other(*io, tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0));
    const int taken = other.local_endpoint().port();
    API api(io);
    EXPECT_FALSE(api.start(taken));
    EXPECT_TRUE(log.has(boost::log::trivial::info, "api | Failed to bind local port " +
                                                       std::to_string(taken) + " err: system:98"));
}

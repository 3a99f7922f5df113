// The Stratum client against a scripted pool on loopback, with a recording fake
// miner in place of ZcashMiner (the client is a template over the miner).
#include <gtest/gtest.h>
#include <netinet/tcp.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/uint256.h"
#include "core/utilstrencodings.h"
#include "libstratum/StratumClient.h"
#include "tests/stratum/eventually.h"
#include "tests/stratum/log_capture.h"
#include "tests/stratum/loopback_peer.h"

using namespace std::chrono_literals;
using boost::log::trivial::error;
using boost::log::trivial::info;
using boost::log::trivial::trace;
using boost::log::trivial::warning;

namespace {

struct FakeJob {
    std::string jobId;
    bool clean = false;
    std::string target;
    uint64_t connection = 0;
    void setTarget(std::string t) { target = t; }
};

struct FakeSolution {
    uint256 nonce;
    std::string time;
    size_t extranonceLength = 0;
    std::vector<unsigned char> solution;
    uint64_t connection = 0;
};

// Records what the client does to the miner. Jobs come as params [id, clean].
class FakeMiner {
  public:
    std::string userAgent() const { return "moraine/0.5c"; }
    bool isMining() const { return mining_; }
    void start() {
        mining_ = true;
        record("start");
    }
    void stop() {
        if (mining_) record("stop");
        mining_ = false;
    }
    void setServerNonce(const std::string& e) { record("extranonce " + e); }
    FakeJob* parseJob(const json_spirit::Array& params) {
        if (params.size() < 2) throw std::logic_error("Invalid job params");
        auto* job = new FakeJob;
        job->jobId = params[0].get_str();
        job->clean = params[1].get_bool();
        return job;
    }
    void setJob(const FakeJob* job) {
        if (job) lastConnection_ = job->connection;
        record(job ? "job " + job->jobId + " target " + job->target : "pause");
    }
    // The connection of the latest job, which a worker's share would carry.
    uint64_t lastConnection() const { return lastConnection_; }
    void acceptedSolution(bool) { record("accepted"); }
    void rejectedSolution(bool) { record("rejected"); }

    std::vector<std::string> events() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    int count(const std::string& event) const {
        int n = 0;
        for (const auto& e : events()) n += e == event;
        return n;
    }
    int countPrefix(const std::string& prefix) const {
        int n = 0;
        for (const auto& e : events()) n += e.compare(0, prefix.size(), prefix) == 0;
        return n;
    }

  private:
    void record(const std::string& e) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(e);
    }
    std::atomic<bool> mining_{false};
    std::atomic<uint64_t> lastConnection_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

using Client = StratumClient<FakeMiner, FakeJob, FakeSolution>;

const std::string kSubscribeReply = R"({"id":1,"result":[null,"0a1b"],"error":null})";
const std::string kAuthorized = R"({"id":2,"result":true,"error":null})";

// The program's time-outs, but a short reconnect wait.
StratumTimeouts quick(Client::Delay reconnectDelay = 50ms) {
    StratumTimeouts timeouts;
    timeouts.reconnectDelay = reconnectDelay;
    return timeouts;
}

class StratumClientTest : public ::testing::Test {
  public:
    // A client for `peer` with a short reconnect wait and the given write time-out.
    void startFor(const LoopbackPeer& peer, Client::Delay writeTimeout,
                  const std::string& user = "worker") {
        StratumTimeouts timeouts = quick();
        timeouts.write = writeTimeout;
        startWith(timeouts, peer.port(), user);
    }
    void start(const std::string& user = "worker", const std::string& pass = "secret",
               Client::Delay delay = 50ms, const std::string& port = "") {
        startWith(quick(delay), port.empty() ? peer_.port() : port, user, pass);
    }
    void startWith(const StratumTimeouts& timeouts, const std::string& port,
                   const std::string& user = "worker", const std::string& pass = "secret") {
        user_ = user;
        client_ = std::make_unique<Client>(std::make_shared<boost::asio::io_service>(), &miner_,
                                           "127.0.0.1", port, user, pass, 0, 0, timeouts);
    }
    // Accepts a connection and answers the subscription; returns the subscription line.
    std::string subscribe(LoopbackPeer& peer) {
        EXPECT_TRUE(peer.accept());
        auto line = peer.readLine();
        EXPECT_TRUE(line.has_value());
        peer.writeLine(kSubscribeReply);
        return line.value_or("");
    }
    // A whole handshake up to the extranonce subscription.
    void handshake(LoopbackPeer& peer) {
        subscribe(peer);
        EXPECT_TRUE(peer.readLine().has_value());  // authorisation
        peer.writeLine(kAuthorized);
        EXPECT_EQ(peer.readLine().value_or(""),
                  R"({"id":3,"method":"mining.extranonce.subscribe","params":[]})");
    }
    void handshake() { handshake(peer_); }
    // A share found for the latest job the miner got.
    bool submit(const std::string& jobId = "j1") {
        FakeSolution s;
        s.time = "5b3c2a1d";
        s.extranonceLength = 8;
        s.solution.assign(1344, 0xab);
        s.connection = miner_.lastConnection();
        return client_->submit(&s, jobId);
    }
    // A clean job, and `shares` shares for it read off the wire (ids 4 and up).
    void jobAndShares(int shares, LoopbackPeer& peer) {
        sendAndSettle(R"({"id":null,"method":"mining.notify","params":["j1",true]})", peer);
        for (int i = 0; i < shares; ++i) {
            ASSERT_TRUE(submit());
            ASSERT_NE(peer.readLine().value_or("").find("\"mining.submit\""), std::string::npos);
        }
    }
    void jobAndShares(int shares) { jobAndShares(shares, peer_); }
    // Sends a line, then a marker line (dropped, as it is no JSON), and waits until
    // the marker is received, so everything the first line caused has happened.
    void sendAndSettle(const std::string& line, LoopbackPeer& peer) {
        static int marker = 0;
        const std::string m = "marker " + std::to_string(++marker);
        peer.writeLine(line);
        peer.writeLine(m);
        ASSERT_TRUE(eventually([&] { return log_.has(trace, "stratum | Received: " + m); }));
    }
    void sendAndSettle(const std::string& line) { sendAndSettle(line, peer_); }
    // After a disconnect: its log lines, the miner stopped once, and a client that
    // is destroyed at once and never reconnects.
    void expectStoppedForGood() {
        EXPECT_TRUE(log_.has(info, "stratum | Disconnecting"));
        EXPECT_TRUE(log_.has(info, "stratum | Stopping miner"));
        EXPECT_EQ(miner_.count("stop"), 1);
        const auto t0 = std::chrono::steady_clock::now();
        client_.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
        EXPECT_EQ(log_.count_containing("Reconnecting"), 0);
    }

    // A loopback listener that never accepts and whose queue is already full.
    struct FullListener {
        FullListener() {
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            addr.sin_port = htons(static_cast<unsigned short>(std::stoi(listener.port())));
            for (int& f : fillers) {
                f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
                ::connect(f, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
            }
            std::this_thread::sleep_for(50ms);
        }
        ~FullListener() {
            for (int f : fillers) ::close(f);
        }
        std::string port() const { return listener.port(); }
        LoopbackPeer listener{0};  // never accepts
        int fillers[4];
    };

    LogCapture log_;
    std::unique_ptr<FullListener> full_;
    LoopbackPeer peer_;
    FakeMiner miner_;
    std::string user_;
    std::unique_ptr<Client> client_;
};

// --- request texts -----------------------------------------------------------

TEST(StratumRequestText, RequestsAreByteExact) {
    using namespace stratum_text;
    EXPECT_EQ(subscribeRequest("moraine/0.5c", "pool.example", "3333"),
              "{\"id\":1,\"method\":\"mining.subscribe\",\"params\":[\"moraine/0.5c\", "
              "null,\"pool.example\",\"3333\"]}\n");
    EXPECT_EQ(authorizeRequest("t1abc.rig", "x"),
              "{\"id\":2,\"method\":\"mining.authorize\",\"params\":[\"t1abc.rig\",\"x\"]}\n");
    EXPECT_EQ(extranonceSubscribeRequest(),
              "{\"id\":3,\"method\":\"mining.extranonce.subscribe\",\"params\":[]}\n");
    EXPECT_EQ(submitRequest(4, "u", "j1", "5b3c2a1d", "00ff", "fd4005aa"),
              "{\"id\":4,\"method\":\"mining.submit\",\"params\":[\"u\",\"j1\",\"5b3c2a1d\","
              "\"00ff\",\"fd4005aa\"]}\n");
}

TEST(StratumRequestText, ValuesAreEscapedAndOrdinaryOnesUnchanged) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"t1Wallet.rig-01_x", "t1Wallet.rig-01_x"},
        {"", ""},
        {"a\"b", "a\\\"b"},
        {"a\\b", "a\\\\b"},
        {"l1\nl2\r\t", "l1\\nl2\\r\\t"},
        {std::string("\x01\x1f", 2), "\\u0001\\u001f"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const auto& c : cases) EXPECT_EQ(stratum_text::jsonEscape(c.in), c.out) << c.in;
    // A quote in the password cannot add a parameter to the request.
    EXPECT_EQ(
        stratum_text::authorizeRequest("u", "p\",\"extra"),
        "{\"id\":2,\"method\":\"mining.authorize\",\"params\":[\"u\",\"p\\\",\\\"extra\"]}\n");
}

TEST(StratumRequestText, ControlCharactersFromThePoolAreNotLoggedAsSuch) {
    EXPECT_EQ(stratum_text::printable("job\x1b[2J\x7f\n1"), "job?[2J??1");
    EXPECT_EQ(stratum_text::printable("plain 00ff"), "plain 00ff");
}

TEST(StratumReconnectPort, OnlyPortsFrom1To65535AsNumberOrDecimalText) {
    using json_spirit::Value;
    const struct {
        Value in;
        std::string port;  // empty: refused with `error`
        std::string error;
    } cases[] = {
        {Value("3333"), "3333", ""},
        {Value("1"), "1", ""},
        {Value("065535"), "", "client.reconnect: port out of range"},
        {Value("65535"), "65535", ""},
        {Value(1), "1", ""},
        {Value(65535), "65535", ""},
        // A port nobody can connect to would strand the client there.
        {Value(0), "", "client.reconnect: port out of range"},
        {Value("0"), "", "client.reconnect: port out of range"},
        {Value("00000"), "", "client.reconnect: port out of range"},
        {Value(""), "", "client.reconnect: port out of range"},
        {Value("65536"), "", "client.reconnect: port out of range"},
        {Value("99999999999999999999"), "", "client.reconnect: port out of range"},
        {Value("stratum"), "", "client.reconnect: port out of range"},
        {Value(" 80"), "", "client.reconnect: port out of range"},
        {Value("-1"), "", "client.reconnect: port out of range"},
        {Value(65536), "", "client.reconnect: port out of range"},
        {Value(-1), "", "client.reconnect: port out of range"},
        {Value(uint64_t{1} << 63), "", "client.reconnect: port out of range"},
        {Value(3333.0), "", "value is type real, expected str"},
        {Value(), "", "value is type null, expected str"},
    };
    for (const auto& c : cases) {
        if (c.error.empty()) {
            EXPECT_EQ(stratum_detail::reconnectPort(c.in), c.port);
            continue;
        }
        try {
            stratum_detail::reconnectPort(c.in);
            ADD_FAILURE() << "accepted, expected " << c.error;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
}

// --- the dialogue ----------------------------------------------------------------

TEST_F(StratumClientTest, HandshakeBytesAndMaskedPassword) {
    struct Case {
        std::string user, pass;
    } cases[] = {{"worker", "id"}, {"samename", "samename"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pass);
        LoopbackPeer peer;
        LogCapture log;
        FakeMiner miner;
        Client client(std::make_shared<boost::asio::io_service>(), &miner, "127.0.0.1", peer.port(),
                      c.user, c.pass, 0, 0, quick());
        ASSERT_TRUE(peer.accept());
        EXPECT_EQ(peer.readLine().value_or(""),
                  "{\"id\":1,\"method\":\"mining.subscribe\",\"params\":[\"moraine/0.5c\", "
                  "null,\"127.0.0.1\",\"" +
                      peer.port() + "\"]}");
        peer.writeLine(kSubscribeReply);
        const std::string auth = "{\"id\":2,\"method\":\"mining.authorize\",\"params\":[\"" +
                                 c.user + "\",\"" + c.pass + "\"]}";
        EXPECT_EQ(peer.readLine().value_or(""), auth);
        EXPECT_TRUE(log.has(trace,
                            "stratum | Sending: {\"id\":2,\"method\":\"mining.authorize\","
                            "\"params\":[\"" +
                                c.user + "\",\"***\"]}\n"));
        EXPECT_TRUE(log.has(info, "stratum | Subscribed to stratum server"));
        peer.writeLine(kAuthorized);
        EXPECT_TRUE(peer.readLine().has_value());
        EXPECT_TRUE(
            eventually([&] { return log.has(info, "stratum | Authorized worker " + c.user); }));
        EXPECT_EQ(miner.events().front(), "start");
        EXPECT_EQ(miner.count("extranonce 0a1b"), 1);
        if (c.pass == "id") {
            for (const auto& m : log.messages())
                EXPECT_EQ(m.find("\"id\"]}"), std::string::npos) << m;
        }
    }
}

TEST_F(StratumClientTest, SubscriptionResultOfOneElementSendsNothing) {
    start();
    ASSERT_TRUE(peer_.accept());
    ASSERT_TRUE(peer_.readLine().has_value());
    sendAndSettle(R"({"id":1,"result":["only"],"error":null})");
    EXPECT_FALSE(peer_.readLine(100ms).has_value());
    EXPECT_EQ(log_.count_containing("Subscribed"), 0);
}

TEST_F(StratumClientTest, RefusedWorkerStopsTheClientForGood) {
    start();
    subscribe(peer_);
    ASSERT_TRUE(peer_.readLine().has_value());
    peer_.writeLine(R"({"id":2,"result":false,"error":[24,"Unauthorized",null]})");
    ASSERT_TRUE(eventually([&] { return !client_->isRunning(); }));
    EXPECT_TRUE(log_.has(error, "stratum | Worker not authorized: worker"));
    expectStoppedForGood();
}

TEST_F(StratumClientTest, NotificationsAndJobs) {
    start();
    handshake();
    sendAndSettle(R"({"id":null,"method":"mining.set_target","params":["00ff"]})");
    sendAndSettle(R"({"id":null,"method":"mining.notify","params":["j1",false]})");
    EXPECT_TRUE(log_.has(info, "stratum | \x1b[36mIgnoring non-clean job #j1\x1b[0m"));
    EXPECT_EQ(miner_.count("job j1 target 00ff"), 0);

    sendAndSettle(R"({"id":null,"method":"mining.set_target","params":["00ff"]})");
    sendAndSettle(R"({"id":null,"method":"mining.notify","params":["j1",true]})");
    sendAndSettle(R"({"id":null,"method":"mining.notify","params":["j1",true]})");
    EXPECT_EQ(log_.count_containing("Received new job #j1"), 2);
    EXPECT_EQ(miner_.count("job j1 target 00ff"), 1);  // the repeat is dropped

    sendAndSettle(R"({"id":null,"method":"mining.set_extranonce","params":["cafe"]})");
    EXPECT_EQ(miner_.count("extranonce cafe"), 1);
    sendAndSettle(R"({"id":null,"method":"mining.set_extranonce","params":[]})");
    sendAndSettle(R"({"id":null,"method":"mining.unknown","params":[1]})");
    sendAndSettle(R"({"method":"mining.notify","params":"not an array"})");

    // A nonzero integer id makes a reply, whatever the method says.
    jobAndShares(4);  // shares #4 to #7
    sendAndSettle(R"({"id":7,"method":"mining.notify","params":["j9",true]})");
    EXPECT_TRUE(log_.has(warning, "stratum | \x1b[31mRejected share #7\x1b[0m (unknown)"));
    EXPECT_EQ(miner_.countPrefix("job j9"), 0);
    // 2^32 + 1 is id 1: a subscription reply, so the authorisation goes out again.
    sendAndSettle(R"({"id":4294967297,"result":[null,"beef"],"error":null})");
    EXPECT_EQ(miner_.count("extranonce beef"), 1);
    EXPECT_NE(peer_.readLine().value_or("").find("mining.authorize"), std::string::npos);
    // None of this was a failure: the one warning is the rejected share, and the
    // client never reconnected.
    EXPECT_EQ(log_.count_at_least(warning), 1);
    EXPECT_EQ(miner_.count("pause"), 0);
}

TEST_F(StratumClientTest, ShareRepliesAndRejectReasons) {
    start();
    handshake();
    jobAndShares(5);  // shares #4 to #8
    struct Case {
        std::string reply, line;
        boost::log::trivial::severity_level severity;
    } cases[] = {
        {R"({"id":4,"result":true,"error":null})", "\x1b[32mAccepted share #4\x1b[0m", info},
        {R"({"id":5,"result":null,"error":[23,"Low difficulty share",null]})",
         "\x1b[31mRejected share #5\x1b[0m (Low difficulty share)", warning},
        {R"({"id":6,"result":null,"error":[21]})", "\x1b[31mRejected share #6\x1b[0m (unknown)",
         warning},
        {R"({"id":7,"result":"true"})", "\x1b[31mRejected share #7\x1b[0m (unknown)", warning},
        {R"({"id":8,"result":false,"error":[20,"bad\u001b[2J",null]})",
         "\x1b[31mRejected share #8\x1b[0m (bad?[2J)", warning},
    };
    for (const auto& c : cases) {
        sendAndSettle(c.reply);
        EXPECT_TRUE(log_.has(c.severity, "stratum | " + c.line)) << c.line;
    }
    EXPECT_EQ(miner_.count("accepted"), 1);
    EXPECT_EQ(miner_.count("rejected"), 4);
}

TEST_F(StratumClientTest, RepliesNoShareAwaitsAreIgnored) {
    start();
    handshake();
    const struct {
        const char* name;
        std::string reply;
        int id;
    } cases[] = {
        {"a share never sent", R"({"id":99,"result":true,"error":null})", 99},
        {"the next share id, not yet sent", R"({"id":5,"result":true})", 5},
        {"a repeated answer", R"({"id":4,"result":true})", 4},
        {"a negative id", R"({"id":-3,"result":false,"error":[20,"bad",null]})", -3},
    };
    jobAndShares(1);  // share #4
    sendAndSettle(R"({"id":4,"result":true})");
    ASSERT_EQ(miner_.count("accepted"), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sendAndSettle(c.reply);
        EXPECT_TRUE(log_.has(boost::log::trivial::debug,
                             "stratum | Ignoring reply #" + std::to_string(c.id) +
                                 ", no share of this connection awaits it"));
    }
    EXPECT_EQ(miner_.count("accepted"), 1);
    EXPECT_EQ(miner_.count("rejected"), 0);
}

TEST_F(StratumClientTest, SharesBelongToTheConnectionTheirJobCameOn) {
    start();
    handshake();
    jobAndShares(2);  // shares #4 and #5, unanswered
    FakeSolution old;
    old.time = "5b3c2a1d";
    old.extranonceLength = 8;
    old.solution.assign(1344, 0xab);
    old.connection = miner_.lastConnection();

    peer_.drop();
    handshake();
    ASSERT_TRUE(eventually([&] { return client_->isConnected(); }));
    // A solve of the old job ends after the reconnection: its share is dropped,
    // as the new connection may have another extranonce.
    EXPECT_FALSE(client_->submit(&old, "j1"));
    EXPECT_TRUE(log_.has(
        info, "stratum | Share dropped, its job came on an earlier connection to the pool"));
    EXPECT_FALSE(peer_.readLine(200ms).has_value());
    // The old connection's unanswered shares #4 and #5 are not this one's.
    sendAndSettle(R"({"id":4,"result":true})");
    EXPECT_EQ(miner_.count("accepted"), 0);
    // A job of this connection makes shares again, numbered from 4.
    jobAndShares(0);
    ASSERT_TRUE(submit());
    EXPECT_NE(peer_.readLine().value_or("").find("{\"id\":4,"), std::string::npos);
    sendAndSettle(R"({"id":4,"result":true})");
    EXPECT_EQ(miner_.count("accepted"), 1);
}

TEST_F(StratumClientTest, LinesThatAreNotOneObjectAreDroppedSilently) {
    start();
    handshake();
    for (const std::string line :
         {"", "{}", "not json", "[1,2]", R"({"id":null}{"id":null})",
          "{\"id\":4,\"result\":true}\r", "{\"id\":4,", " {\"id\":4,\"result\":true}"})
        sendAndSettle(line);
    EXPECT_EQ(miner_.count("accepted"), 0);
    for (const auto& l : log_.lines()) EXPECT_LT(l.severity, warning) << l.message;
}

TEST_F(StratumClientTest, WrongTypeReconnectsWithFreshShareIdsAndForgetsTheJob) {
    start();
    handshake();
    sendAndSettle(R"({"id":null,"method":"mining.notify","params":["j1",true]})");
    ASSERT_TRUE(submit());
    ASSERT_TRUE(submit());
    EXPECT_NE(peer_.readLine().value_or("").find("{\"id\":4,"), std::string::npos);
    EXPECT_NE(peer_.readLine().value_or("").find("{\"id\":5,"), std::string::npos);

    peer_.writeLine(R"({"id":null,"method":"mining.set_target","params":[5]})");
    handshake();  // the client comes back on a new connection
    EXPECT_TRUE(log_.has(warning, "stratum | value is type int, expected str"));
    EXPECT_TRUE(log_.has(info, "stratum | Reconnecting in 3 seconds..."));
    EXPECT_GE(miner_.count("pause"), 1);

    ASSERT_TRUE(eventually([&] { return client_->isConnected(); }));
    // The pool resends its current job: the paused workers get it again at once.
    sendAndSettle(R"({"id":null,"method":"mining.notify","params":["j1",true]})");
    EXPECT_EQ(miner_.countPrefix("job j1 "), 2);
    ASSERT_TRUE(submit());
    EXPECT_NE(peer_.readLine().value_or("").find("{\"id\":4,"), std::string::npos);
}

TEST_F(StratumClientTest, SubmitBytesAndLogLine) {
    start();
    handshake();
    jobAndShares(0);
    FakeSolution s;
    s.connection = miner_.lastConnection();
    s.nonce.SetHex("00000000000000000000000000000000000000000000000000000000a1b2c3d4");
    *(s.nonce.begin() + 4) = 0x07;  // the first byte the worker chose
    s.time = "5b3c2a1d";
    s.extranonceLength = 8;
    s.solution.assign(1344, 0x5a);
    ASSERT_TRUE(client_->submit(&s, "j\"1"));
    const std::string line = peer_.readLine().value_or("");
    const std::string nonceHex = HexStr(s.nonce.begin(), s.nonce.end());
    std::string sol;
    for (int i = 0; i < 1344; ++i) sol += "5a";
    EXPECT_EQ(line,
              "{\"id\":4,\"method\":\"mining.submit\",\"params\":[\"worker\",\"j\\\"1\","
              "\"5b3c2a1d\",\"" +
                  nonceHex.substr(8) + "\",\"fd4005" + sol + "\"]}");
    EXPECT_EQ(nonceHex.substr(8, 2), "07");
    EXPECT_EQ(nonceHex.substr(8).size(), 56u);
    EXPECT_TRUE(
        log_.has(info, "stratum | Submitting share #4, nonce " + s.nonce.GetHex().substr(0, 56)));
}

TEST_F(StratumClientTest, ShareThatCannotBeSentIsDroppedWithAWarning) {
    start();
    // Not yet authorised: dropped, nothing reaches the pool.
    ASSERT_TRUE(peer_.accept());
    EXPECT_FALSE(submit());
    EXPECT_EQ(log_.count_containing("Share dropped"), 1);
    peer_.writeLine(kSubscribeReply);
    ASSERT_TRUE(peer_.readLine().has_value());  // subscription
    ASSERT_TRUE(peer_.readLine().has_value());  // authorisation: the dropped share never came
    peer_.writeLine(kAuthorized);
    ASSERT_TRUE(peer_.readLine().has_value());
    ASSERT_TRUE(eventually([&] { return client_->isConnected(); }));
    jobAndShares(0);
    // A broken connection: the client notices the break itself, refuses shares
    // with the warning until it is back, and comes back.
    peer_.drop();
    bool refused = false;
    for (int i = 0; i < 500 && !refused; ++i) {
        refused = !submit();
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_TRUE(refused);  // once the break is known, submit says so at once
    EXPECT_GE(log_.count_containing("stratum | Share dropped, not connected to the pool"), 2);
    handshake();
    EXPECT_TRUE(client_->isRunning());
}

// --- a pool that does not read ---------------------------------------------------

TEST_F(StratumClientTest, StalledShareWriteIsANetworkErrorAndNeverHoldsTheWorker) {
    LoopbackPeer stalling(8, 4096);
    startFor(stalling, 500ms);
    handshake(stalling);
    jobAndShares(0, stalling);
    // From here on the pool reads nothing: the buffers fill, the sender's write
    // stalls, and the workers keep handing in shares without waiting.
    auto slowest = 0ms;
    for (int i = 0; i < 3000 && log_.count_containing("not sent: write: ") == 0; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        submit();
        slowest = std::max(slowest, std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - t0));
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_LT(slowest, 500ms);  // never as long as the stalled write
    EXPECT_GE(log_.count_containing("not sent: write: Connection timed out"), 1);
    // The connection thread reports the write and reconnects.
    ASSERT_TRUE(stalling.accept());
    EXPECT_TRUE(
        eventually([&] { return log_.has(warning, "stratum | write: Connection timed out"); }));
    EXPECT_TRUE(log_.has(info, "stratum | Reconnecting in 3 seconds..."));
    EXPECT_EQ(log_.count_containing("read_until"), 0);
    EXPECT_TRUE(stalling.readLine().has_value());  // a new subscription
}

// Makes each authorisation request a few kilobytes, so a pool that does not
// read stalls the client's writes after a few dozen of them.
const std::string kLongUser(4000, 'u');

// Floods replies and reads nothing until the client's socket goes away.
class Flood {
  public:
    explicit Flood(LoopbackPeer& peer) : peer_(peer) {
        std::string burst;
        for (int i = 0; i < 100; ++i) burst += kSubscribeReply + "\n";
        thread_ = std::thread([this, burst] {
            while (!stop_) peer_.write(burst);
        });
    }
    ~Flood() {
        stop_ = true;
        thread_.join();
    }

  private:
    LoopbackPeer& peer_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Each line the client sends to the pool shows as a trace line: once their
// count stops growing, its writes are stalled.
bool sendsHaveStalled(const LogCapture& log) {
    int before = -1;
    for (int i = 0; i < 50; ++i) {
        const int now = log.count_containing("stratum | Sending: ");
        if (now > 10 && now == before) return true;
        before = now;
        std::this_thread::sleep_for(200ms);
    }
    return false;
}

TEST_F(StratumClientTest, PoolThatFloodsAndNeverReadsCannotBlockTheConnectionThread) {
    LoopbackPeer flooding(8, 4096);
    startFor(flooding, 300ms, kLongUser);
    ASSERT_TRUE(flooding.accept());
    ASSERT_TRUE(flooding.readLine().has_value());
    {
        // Every subscription reply makes the client send its authorisation again.
        Flood flood(flooding);
        ASSERT_TRUE(eventually(
            [&] { return log_.has(warning, "stratum | write: Connection timed out"); }, 20s));
    }
    EXPECT_TRUE(log_.has(info, "stratum | Reconnecting in 3 seconds..."));
    ASSERT_TRUE(flooding.accept());  // and comes back
    EXPECT_TRUE(flooding.readLine().has_value());
}

TEST_F(StratumClientTest, AfterOneWriteFailsNoOtherWaitsOnTheDeadConnection) {
    LoopbackPeer flooding(8, 4096);
    startFor(flooding, 1s, kLongUser);
    handshake(flooding);
    jobAndShares(0, flooding);
    // A worker keeps handing in shares, so the sender has one waiting for the
    // send lock when the connection thread's own write gives up.
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        while (!stop) {
            submit();
            std::this_thread::sleep_for(5ms);
        }
    });
    std::chrono::steady_clock::time_point failed;
    {
        Flood flood(flooding);
        ASSERT_TRUE(eventually(
            [&] { return log_.has(warning, "stratum | write: Connection timed out"); }, 20s));
        failed = std::chrono::steady_clock::now();
    }
    // Back after the 50 ms wait, not after another write's full second.
    ASSERT_TRUE(flooding.accept());
    EXPECT_LT(std::chrono::steady_clock::now() - failed, 800ms);
    stop = true;
    worker.join();
}

TEST_F(StratumClientTest, DestructorDoesNotWaitForAWriteThePoolNeverReads) {
    LoopbackPeer flooding(8, 4096);
    startFor(flooding, StratumTimeouts::kWrite, kLongUser);
    ASSERT_TRUE(flooding.accept());
    ASSERT_TRUE(flooding.readLine().has_value());
    Flood flood(flooding);
    ASSERT_TRUE(sendsHaveStalled(log_));
    const auto t0 = std::chrono::steady_clock::now();
    client_.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
    EXPECT_EQ(log_.count_at_least(warning), 0);
}

TEST_F(StratumClientTest, DestructorDoesNotWaitForANameLookup) {
    struct SlowLookup {
        static boost::asio::ip::tcp::resolver::results_type resolve(const std::string&,
                                                                    const std::string&,
                                                                    boost::system::error_code& ec) {
            std::this_thread::sleep_for(3s);
            ec = boost::asio::error::host_not_found;
            return {};
        }
    };
    const auto systemLookup = stratum_detail::resolveName;
    stratum_detail::resolveName = SlowLookup::resolve;
    start();
    ASSERT_TRUE(eventually([&] { return log_.count_containing("Connecting to") > 0; }));
    std::this_thread::sleep_for(200ms);
    const auto t0 = std::chrono::steady_clock::now();
    client_.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
    stratum_detail::resolveName = systemLookup;
    EXPECT_EQ(log_.count_containing("resolve"), 0);
}

// --- redirects -----------------------------------------------------------------------

// Fails every lookup of the one name, as for a host that does not exist.
boost::asio::ip::tcp::resolver::results_type (*realLookup)(const std::string&, const std::string&,
                                                           boost::system::error_code&);
boost::asio::ip::tcp::resolver::results_type lookupWithoutNowhere(const std::string& host,
                                                                  const std::string& port,
                                                                  boost::system::error_code& ec) {
    if (host != "nowhere.invalid") return realLookup(host, port, ec);
    ec = boost::asio::error::host_not_found;
    return {};
}

TEST_F(StratumClientTest, RedirectThatKeepsFailingReturnsToTheConfiguredPool) {
    std::string dead;
    {
        LoopbackPeer gone;
        dead = gone.port();
    }
    realLookup = stratum_detail::resolveName;
    stratum_detail::resolveName = lookupWithoutNowhere;
    const struct {
        std::string host, port, failure;
    } cases[] = {
        {"127.0.0.1", dead, "Could not connect to stratum server 127.0.0.1:" + dead},
        {"nowhere.invalid", "3333", "stratum | resolve: "},
    };
    start();
    handshake();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        const int before = log_.count_containing(c.failure);
        peer_.writeLine(R"({"id":null,"method":"client.reconnect","params":[")" + c.host +
                        R"(",")" + c.port + R"("]})");
        handshake();  // back at the configured pool
        EXPECT_EQ(log_.count_containing(c.failure) - before, 3);
        EXPECT_TRUE(
            log_.has(info, "stratum | Redirect target " + c.host + ":" + c.port +
                               " failed 3 times in a row, returning to 127.0.0.1:" + peer_.port()));
    }
    client_.reset();
    stratum_detail::resolveName = realLookup;
}

TEST_F(StratumClientTest, RedirectToAnEmptyHostOrAPortOutsideTheRangeIsRefused) {
    const struct {
        std::string params, warning;
    } cases[] = {
        {R"(["", "3333"])", "stratum | client.reconnect: empty host"},
        {R"(["127.0.0.1", 0])", "stratum | client.reconnect: port out of range"},
        {R"(["127.0.0.1", "0"])", "stratum | client.reconnect: port out of range"},
        {R"(["127.0.0.1", 65536])", "stratum | client.reconnect: port out of range"},
    };
    start();
    handshake();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        peer_.writeLine(R"({"id":null,"method":"client.reconnect","params":)" + c.params + "}");
        const std::string sub = subscribe(peer_);  // the entry stays as it was
        EXPECT_NE(sub.find("\"127.0.0.1\",\"" + peer_.port() + "\"]}"), std::string::npos) << sub;
        EXPECT_TRUE(log_.has(warning, c.warning));
        peer_.readLine();
        peer_.writeLine(kAuthorized);
        peer_.readLine();
    }
    EXPECT_EQ(log_.count_containing("Could not connect"), 0);
}

TEST_F(StratumClientTest, ReconnectRequestMovesToTheNewPort) {
    LoopbackPeer second;
    start();
    handshake();
    // Port as a JSON number.
    peer_.writeLine(R"({"id":null,"method":"client.reconnect","params":["127.0.0.1",)" +
                    second.port() + ",0]}");
    const std::string sub = subscribe(second);
    EXPECT_NE(sub.find("\"127.0.0.1\",\"" + second.port() + "\"]}"), std::string::npos) << sub;
    EXPECT_TRUE(log_.has(info, "stratum | Reconnection requested"));

    // A port of the wrong type: neither host nor port changes.
    second.readLine();
    second.writeLine(kAuthorized);
    second.readLine();
    second.writeLine(R"({"id":null,"method":"client.reconnect","params":["elsewhere",true]})");
    const std::string again = subscribe(second);
    EXPECT_NE(again.find("\"127.0.0.1\",\"" + second.port() + "\"]}"), std::string::npos) << again;
    EXPECT_TRUE(log_.has(warning, "stratum | value is type bool, expected str"));
}

TEST_F(StratumClientTest, OverlongLineIsAReadError) {
    start();
    handshake();
    peer_.write(std::string(stratum_text::kMaxLineLength + 10, 'x'));
    handshake();
    EXPECT_EQ(log_.count_containing("read_until: line longer than 65536 bytes"), 1);
    // Exactly the longest line is still read (and dropped, as it is no object).
    peer_.writeLine(std::string(stratum_text::kMaxLineLength, ' '));
    sendAndSettle(R"({"id":4,"result":true})");
    EXPECT_EQ(log_.count_containing("read_until"), 1);
}

TEST_F(StratumClientTest, HalfLineOfAClosedConnectionIsNotJoinedToTheNext) {
    start();
    handshake();
    peer_.write(R"({"id":null,"method":"mining.notify","par)");
    std::this_thread::sleep_for(20ms);
    peer_.drop();
    handshake();  // the subscription reply on the new connection is understood
    // The warning is the operation and the message, with nothing appended.
    EXPECT_TRUE(log_.has(warning, "stratum | read_until: End of file"));
    EXPECT_EQ(log_.count_containing("read_until"), 1);
}

// --- stopping promptly -------------------------------------------------------------

TEST_F(StratumClientTest, DestructorReturnsPromptlyWhateverTheThreadDoes) {
    using Setup = std::function<void(StratumClientTest&)>;
    struct Case {
        const char* name;
        Setup setup;
    } cases[] = {
        {"blocked in a read",
         [](StratumClientTest& t) {
             t.start();
             ASSERT_TRUE(t.peer_.accept());
             ASSERT_TRUE(t.peer_.readLine().has_value());
         }},
        {"in the reconnect wait",
         [](StratumClientTest& t) {
             t.start("worker", "x", std::chrono::seconds(3), "1");  // nobody listens on port 1
             ASSERT_TRUE(eventually([&] { return t.log_.count_containing("Reconnecting") > 0; }));
         }},
        {"in a connect that gets no answer",
         [](StratumClientTest& t) {
             // A listener whose queue is full drops further SYNs, so the connect hangs.
             t.full_ = std::make_unique<FullListener>();
             t.start("worker", "x", std::chrono::seconds(3), t.full_->port());
             ASSERT_TRUE(eventually([&] { return t.log_.count_containing("Connecting to") > 0; }));
             std::this_thread::sleep_for(200ms);
             ASSERT_EQ(t.log_.count_containing("Could not connect to stratum server 127.0.0.1:" +
                                               t.full_->port()),
                       0);
         }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.setup(*this);
        const auto t0 = std::chrono::steady_clock::now();
        client_.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
    }
    EXPECT_EQ(log_.count_containing("stratum | read_until"), 0);
}

TEST_F(StratumClientTest, DisconnectFromAnotherThreadWakesTheBlockedRead) {
    start();
    handshake();
    ASSERT_TRUE(eventually([&] { return client_->isConnected(); }));
    const auto t0 = std::chrono::steady_clock::now();
    client_->disconnect();  // the connection thread is blocked reading the next line
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
    EXPECT_FALSE(client_->isRunning());
    EXPECT_FALSE(peer_.readLine(200ms).has_value());  // the pool sees the connection end
    expectStoppedForGood();
    EXPECT_EQ(log_.count_containing("read_until"), 0);
}

TEST_F(StratumClientTest, RefusedPortIsLoggedAndRetried) {
    std::string port;
    {
        LoopbackPeer gone;
        port = gone.port();
    }
    start("worker", "x", 50ms, port);
    ASSERT_TRUE(eventually([&] { return log_.count_containing("Connecting to") >= 2; }));
    client_.reset();
    EXPECT_TRUE(log_.has(info, "stratum | Connecting to stratum server 127.0.0.1:" + port));
    EXPECT_TRUE(log_.has(error, "stratum | Could not connect to stratum server 127.0.0.1:" + port +
                                    ", Connection refused"));
    EXPECT_TRUE(log_.has(info, "stratum | Reconnecting in 3 seconds..."));
    EXPECT_EQ(log_.count_containing("read_until"), 0);
    EXPECT_EQ(miner_.events().front(), "start");  // started before any connection
}

// --- a pool that is there but does not answer ------------------------------------

StratumTimeouts shortReplies() {
    StratumTimeouts timeouts = quick();
    timeouts.handshakeReply = 300ms;
    timeouts.shareReply = 300ms;
    return timeouts;
}

TEST_F(StratumClientTest, HandshakeReplyThatNeverComesIsATimeOut) {
    const struct {
        bool answerSubscription;
        std::string warning;
    } cases[] = {
        {false, "stratum | no reply to mining.subscribe in 300 ms"},
        {true, "stratum | no reply to mining.authorize in 300 ms"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.warning);
        LogCapture log;
        LoopbackPeer peer;
        startWith(shortReplies(), peer.port());
        ASSERT_TRUE(peer.accept());
        ASSERT_TRUE(peer.readLine().has_value());  // subscription
        const auto asked = std::chrono::steady_clock::now();
        if (c.answerSubscription) {
            peer.writeLine(kSubscribeReply);
            ASSERT_TRUE(peer.readLine().has_value());  // authorisation
        }
        ASSERT_TRUE(eventually([&] { return log.has(warning, c.warning); }));
        EXPECT_GE(std::chrono::steady_clock::now() - asked, 300ms);
        // The connection is given up: paused, and a new one subscribes again.
        ASSERT_TRUE(peer.accept());
        EXPECT_NE(peer.readLine().value_or("").find("mining.subscribe"), std::string::npos);
        EXPECT_GE(miner_.count("pause"), 1);
        EXPECT_EQ(log.count_containing("no reply to"), 1);
        client_.reset();
    }
}

TEST_F(StratumClientTest, AnsweredPoolIsNeverTimedOut) {
    startWith(shortReplies(), peer_.port());
    handshake();
    jobAndShares(1);
    sendAndSettle(R"({"id":4,"result":true})");
    // Idle well past every time-out: nothing is awaited, so nothing is overdue.
    EXPECT_FALSE(peer_.readLine(1s).has_value());
    EXPECT_EQ(log_.count_containing("no reply to"), 0);
    EXPECT_EQ(log_.count_containing("Reconnecting"), 0);
    EXPECT_EQ(miner_.count("accepted"), 1);
}

TEST_F(StratumClientTest, OldestUnansweredShareEndsTheConnection) {
    startWith(shortReplies(), peer_.port());
    handshake();
    jobAndShares(1);  // #4, answered
    sendAndSettle(R"({"id":4,"result":true})");
    ASSERT_TRUE(submit());  // #5 and #6, never answered
    ASSERT_TRUE(peer_.readLine().has_value());
    ASSERT_TRUE(submit());
    ASSERT_TRUE(peer_.readLine().has_value());
    ASSERT_TRUE(
        eventually([&] { return log_.has(warning, "stratum | no reply to share #5 in 300 ms"); }));
    EXPECT_EQ(log_.count_containing("no reply to"), 1);
    // Taken as dead: a new connection, and the unanswered shares count as neither.
    ASSERT_TRUE(peer_.accept());
    EXPECT_NE(peer_.readLine().value_or("").find("mining.subscribe"), std::string::npos);
    EXPECT_EQ(miner_.count("accepted"), 1);
    EXPECT_EQ(miner_.count("rejected"), 0);
}

TEST_F(StratumClientTest, ConnectThatNeverCompletesGivesUp) {
    full_ = std::make_unique<FullListener>();
    StratumTimeouts timeouts = quick();
    timeouts.connect = 300ms;
    const auto t0 = std::chrono::steady_clock::now();
    startWith(timeouts, full_->port());
    ASSERT_TRUE(eventually([&] { return log_.count_containing("Connecting to") >= 2; }));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 300ms);
    client_.reset();
    EXPECT_TRUE(log_.has(error, "stratum | Could not connect to stratum server 127.0.0.1:" +
                                    full_->port() + ", Connection timed out"));
    EXPECT_TRUE(log_.has(info, "stratum | Reconnecting in 3 seconds..."));
}

TEST_F(StratumClientTest, RedirectTargetThatIsNoPoolIsGivenUp) {
    using Behaviour = std::function<void(LoopbackPeer&, LogCapture&)>;
    const struct {
        const char* name;
        Behaviour behave;  // one connection of the target
    } cases[] = {
        {"closes at once", [](LoopbackPeer& t, LogCapture&) { t.drop(); }},
        {"sends a banner and closes",
         [](LoopbackPeer& t, LogCapture&) {
             t.writeLine("SSH-2.0-OpenSSH_9.2p1");
             t.drop();
         }},
        {"stays silent",
         [](LoopbackPeer& t, LogCapture& log) {
             const int before = log.count_containing("no reply to mining.subscribe");
             EXPECT_TRUE(t.readLine().has_value());
             EXPECT_TRUE(eventually(
                 [&] { return log.count_containing("no reply to mining.subscribe") > before; }));
         }},
    };
    startWith(shortReplies(), peer_.port());
    handshake();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackPeer target;
        peer_.writeLine(R"({"id":null,"method":"client.reconnect","params":["127.0.0.1",")" +
                        target.port() + R"("]})");
        for (int attempt = 0; attempt < 3; ++attempt) {
            ASSERT_TRUE(target.accept());
            c.behave(target, log_);
        }
        handshake();  // back at the configured pool
        EXPECT_TRUE(
            log_.has(info, "stratum | Redirect target 127.0.0.1:" + target.port() +
                               " failed 3 times in a row, returning to 127.0.0.1:" + peer_.port()));
    }
}

TEST_F(StratumClientTest, OnlyAnAuthorisedRedirectResetsItsFailures) {
    LoopbackPeer target;
    startWith(shortReplies(), peer_.port());
    handshake();
    peer_.writeLine(R"({"id":null,"method":"client.reconnect","params":["127.0.0.1",")" +
                    target.port() + R"("]})");
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(target.accept());
        target.drop();
    }
    handshake(target);  // the redirect works: its two failures are forgotten
    target.drop();
    ASSERT_TRUE(target.accept());
    target.drop();
    // Two failures in a row since the authorisation: still at the target.
    EXPECT_TRUE(target.accept());
    EXPECT_EQ(log_.count_containing("returning to"), 0);
}

TEST_F(StratumClientTest, PoolSocketHasKeepalive) {
    start();
    handshake();
    // The client's end of the connection is the socket of this process whose
    // peer is the pool's listening port.
    int found = 0;
    for (int fd = 0; fd < 1024; ++fd) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0 ||
            peer.sin_family != AF_INET || std::to_string(ntohs(peer.sin_port)) != peer_.port())
            continue;
        ++found;
        const struct {
            int level, name, value;
        } options[] = {
            {SOL_SOCKET, SO_KEEPALIVE, 1},
            {IPPROTO_TCP, TCP_KEEPIDLE, 60},
            {IPPROTO_TCP, TCP_KEEPINTVL, 10},
            {IPPROTO_TCP, TCP_KEEPCNT, 3},
        };
        for (const auto& o : options) {
            int value = -1;
            socklen_t size = sizeof value;
            ASSERT_EQ(::getsockopt(fd, o.level, o.name, &value, &size), 0);
            EXPECT_EQ(value, o.value) << "option " << o.name;
        }
    }
    EXPECT_EQ(found, 1);
}

}  // namespace

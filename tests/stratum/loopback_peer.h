#ifndef MORAINE_TESTS_STRATUM_LOOPBACK_PEER_H
#define MORAINE_TESTS_STRATUM_LOOPBACK_PEER_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

// The pool's side of a loopback connection, driven step by step by a test.
// Every wait has a time-out, so a faulty client fails the test instead of hanging it.
class LoopbackPeer {
  public:
    // `backlog` is the listen queue's length; 0 makes a queue that one pending
    // connection fills. A `receiveBuffer` in bytes makes accepted connections
    // take little before a peer that stops reading stalls the client's writes.
    explicit LoopbackPeer(int backlog = 8, int receiveBuffer = 0) {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (receiveBuffer > 0)
            ::setsockopt(listen_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listen_, backlog) != 0)
            throw std::runtime_error("cannot listen on loopback");
        socklen_t len = sizeof addr;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    ~LoopbackPeer() {
        drop();
        ::close(listen_);
    }
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    std::string port() const { return std::to_string(port_); }

    // Accepts the next connection (closing the current one); false on time-out.
    bool accept(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        drop();
        if (!ready(listen_, timeout)) return false;
        conn_ = ::accept(listen_, nullptr, nullptr);
        buffer_.clear();
        return conn_ >= 0;
    }

    // The next line without its LF; nothing on time-out or when the client closed.
    std::optional<std::string> readLine(
        std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            auto lf = buffer_.find('\n');
            if (lf != std::string::npos) {
                std::string line = buffer_.substr(0, lf);
                buffer_.erase(0, lf + 1);
                return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (conn_ < 0 || left.count() <= 0 || !ready(conn_, left)) return std::nullopt;
            char chunk[4096];
            ssize_t n = ::recv(conn_, chunk, sizeof chunk, 0);
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }

    void write(const std::string& bytes) {
        size_t done = 0;
        while (conn_ >= 0 && done < bytes.size()) {
            ssize_t n = ::send(conn_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
    }
    void writeLine(const std::string& line) { write(line + "\n"); }

    // Closes the current connection, as a pool that goes away.
    void drop() {
        if (conn_ >= 0) ::close(conn_);
        conn_ = -1;
    }

  private:
    static bool ready(int fd, std::chrono::milliseconds timeout) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, static_cast<int>(timeout.count())) > 0;
    }

    int listen_ = -1;
    int conn_ = -1;
    unsigned short port_ = 0;
    std::string buffer_;
};

#endif

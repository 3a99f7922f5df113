#include "libstratum/StratumClient.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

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
    if (port.type() != json_spirit::int_type) return port.get_str();
    const int64_t number = port.get_int64();
    if (number < 0 || number > 65535)
        throw std::runtime_error("client.reconnect: port out of range");
    return std::to_string(number);
}

bool connectPolled(int fd, const boost::asio::ip::tcp::endpoint& endpoint,
                   const std::atomic<bool>& running, boost::system::error_code& error) {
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
        if (n == 0) continue;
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

}  // namespace stratum_detail

// The program's one client; compiled here once so every user shares the code.
#include "libstratum/ZcashStratum.h"
template class StratumClient<ZcashMiner, ZcashJob, EquihashSolution>;

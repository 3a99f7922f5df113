#include "libstratum/StratumClient.h"

#include <cstdio>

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

std::string printable(const std::string& text) {
    std::string out(text);
    for (char& c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) c = '?';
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

// The program's one client; compiled here once so every user shares the code.
#include "libstratum/ZcashStratum.h"
template class StratumClient<ZcashMiner, ZcashJob, EquihashSolution>;

#ifndef MORAINE_TESTS_LIBSTRATUM_MAINNET_HEADERS_H
#define MORAINE_TESTS_LIBSTRATUM_MAINNET_HEADERS_H

#include <string>
#include <vector>

#include "core/utilstrencodings.h"
#include "libstratum/json.h"
#include "tests/core/test_util.h"

// A real Zcash mainnet header, cut into the hex fields a pool sends.
struct NotifyHeader {
    std::string hex;        // version .. bits, nonce, CompactSize, solution
    std::string blockHash;  // as explorers show it

    // Header fields as the hex digits a pool sends them in "mining.notify".
    std::string version() const { return hex.substr(0, 8); }
    std::string prevHash() const { return hex.substr(8, 64); }
    std::string merkleRoot() const { return hex.substr(72, 64); }
    std::string reserved() const { return hex.substr(136, 64); }
    std::string time() const { return hex.substr(200, 8); }
    std::string bits() const { return hex.substr(208, 8); }
    std::string nonce() const { return hex.substr(216, 64); }
    std::string solution() const { return hex.substr(286); }  // after fd4005

    // The 108 header bytes before the nonce, as a solver receives them.
    std::string prefix() const {
        const std::vector<unsigned char> bytes = ParseHex(hex.substr(0, 216));
        return std::string(bytes.begin(), bytes.end());
    }

    json_spirit::Array notifyParams(const std::string& jobId, bool clean = true) const {
        return {jobId, version(), prevHash(), merkleRoot(), reserved(), time(), bits(), clean};
    }
};

// The headers of tests/data through the tests' shared loader.
inline std::vector<NotifyHeader> LoadNotifyHeaders() {
    std::vector<NotifyHeader> out;
    for (const MainnetHeader& h : LoadMainnetHeaders())
        out.push_back({HexStr(h.bytes.begin(), h.bytes.end()), h.hash});
    return out;
}

#endif

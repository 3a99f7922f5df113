#ifndef MORAINE_TESTS_LIBSTRATUM_MAINNET_HEADERS_H
#define MORAINE_TESTS_LIBSTRATUM_MAINNET_HEADERS_H

#include <fstream>
#include <string>
#include <vector>

#include "libstratum/json.h"

// Real Zcash mainnet headers with their solutions and block hashes.
struct MainnetHeader {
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

    json_spirit::Array notifyParams(const std::string& jobId, bool clean = true) const {
        return {jobId, version(), prevHash(), merkleRoot(), reserved(), time(), bits(), clean};
    }
};

inline std::vector<MainnetHeader> LoadMainnetHeaders() {
    std::vector<MainnetHeader> out;
    std::ifstream in(MORAINE_TEST_DATA "/zcash-mainnet-headers.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const size_t space = line.find(' ');
        out.push_back({line.substr(0, space), line.substr(space + 1)});
    }
    return out;
}

#endif

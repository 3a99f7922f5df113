#ifndef MORAINE_LIBSTRATUM_SHARE_PARTS_H
#define MORAINE_LIBSTRATUM_SHARE_PARTS_H

#include <cstddef>
#include <string>
#include <vector>

#include "core/uint256.h"

namespace stratum_text {

// The nonce hex digits a worker chose: those after the pool's extranonce
// (64 less its length, none when it fills the nonce).
std::size_t workerNonceDigits(std::size_t extranonceLength);

// The two hex parameters of a "mining.submit": the worker's part of the nonce
// bytes in memory order, and the CompactSize-prefixed solution.
struct ShareParts {
    std::string nonce;
    std::string solution;
};
ShareParts shareParts(const uint256& nonce, const std::vector<unsigned char>& solution,
                      std::size_t extranonceLength);

}  // namespace stratum_text

#endif

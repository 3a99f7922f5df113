#include "libstratum/share_parts.h"

#include <algorithm>

#include "core/serialize.h"
#include "core/streams.h"
#include "core/utilstrencodings.h"

namespace stratum_text {

namespace {
const std::size_t kNonceDigits = 64;
}  // namespace

std::size_t workerNonceDigits(std::size_t extranonceLength) {
    return extranonceLength < kNonceDigits ? kNonceDigits - extranonceLength : 0;
}

ShareParts shareParts(const uint256& nonce, const std::vector<unsigned char>& solution,
                      std::size_t extranonceLength) {
    CDataStream stream(SER_NETWORK, PROTOCOL_VERSION);
    stream << nonce;
    stream << solution;
    const std::string hex = HexStr(stream.begin(), stream.end());
    return ShareParts{
        hex.substr(std::min(extranonceLength, kNonceDigits), workerNonceDigits(extranonceLength)),
        hex.substr(kNonceDigits)};
}

}  // namespace stratum_text

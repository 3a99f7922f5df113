#include "libstratum/pool_location.h"

namespace stratum_text {

int poolPortNumber(const std::string& text) {
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    const int number = std::stoi(text);
    return number <= 65535 ? number : 0;
}

}  // namespace stratum_text

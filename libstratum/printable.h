#ifndef MORAINE_LIBSTRATUM_PRINTABLE_H
#define MORAINE_LIBSTRATUM_PRINTABLE_H

#include <string>

namespace stratum_text {
// Text received from a peer, made safe to log: control characters (which could
// rewrite the terminal) become '?'.
std::string printable(const std::string& text);
}  // namespace stratum_text

#endif

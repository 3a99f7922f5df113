#ifndef MORAINE_LIBSTRATUM_POOL_LOCATION_H
#define MORAINE_LIBSTRATUM_POOL_LOCATION_H

#include <string>

namespace stratum_text {

// The port number of a pool's port text, for -l and for "client.reconnect"
// alike: one to five decimal digits with a value from 1 to 65535. Any other
// text (empty, signed, spaced, a service name, hex, 0 or a larger number)
// gives 0, so that no port is ever reached that nobody asked for.
int poolPortNumber(const std::string& text);

}  // namespace stratum_text

#endif

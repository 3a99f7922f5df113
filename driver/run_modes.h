#ifndef MORAINE_DRIVER_RUN_MODES_H
#define MORAINE_DRIVER_RUN_MODES_H

#include <string>

// The whole program: banner, options, start-up, then the benchmark or the
// mining mode. Returns the exit status: 0 on success, 1 after an error.
int run_moraine(int argc, const char* const* argv);

// Pool location split at its first ":"; without one the port is "2142".
struct PoolAddress {
    std::string host;
    std::string port;
};
PoolAddress split_location(const std::string& location);

#endif

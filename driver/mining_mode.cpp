#include "driver/mining_mode.h"

#include <csignal>

std::atomic<bool> interrupt_requested{false};

void stratum_sigint_handler(int) { interrupt_requested = true; }

int start_mining(int, const std::string&, const std::string&, const std::string&,
                 const std::string&, const std::vector<ISolver*>&) {
    return 1;
}

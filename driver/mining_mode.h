#ifndef MORAINE_DRIVER_MINING_MODE_H
#define MORAINE_DRIVER_MINING_MODE_H

#include <atomic>
#include <string>
#include <vector>

#include "solvers/ISolver.h"

// Set by the SIGINT handler of the mining mode; read by its main loop.
extern std::atomic<bool> interrupt_requested;

// The SIGINT handler: the first interrupt only records itself; a second one,
// while the mode is still shutting down, ends the process at once.
void stratum_sigint_handler(int signum);

// Runs the mining mode on the calling thread until the pool refuses the worker
// or SIGINT arrives. The status server listens on 127.0.0.1:api_port when
// api_port >= 1. Returns the process exit status: 0 after an interrupt, 1 when
// the pool refused the worker. Errors while setting up are thrown.
int start_mining(int api_port, const std::string& host, const std::string& port,
                 const std::string& user, const std::string& password,
                 const std::vector<ISolver*>& solvers);

#endif

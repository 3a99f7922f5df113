#ifndef MORAINE_DRIVER_START_REFUSALS_H
#define MORAINE_DRIVER_START_REFUSALS_H

#include <cstdint>
#include <string>
#include <vector>

#include "driver/options.h"
#include "solvers/ISolver.h"

class MinerFactory;

// What keeps the run as asked from mining (or benchmarking), as the one error
// line to end it with, or "" when nothing does. Checked once the options are
// read, before any connection and before any solver is made. `factory` is the
// one that will make the solvers; `physical_memory` is the machine's memory in
// bytes, 0 when unknown, which skips the check of the CPU solvers' memory.
std::string refused_start(const Settings& s, const MinerFactory& factory,
                          std::uint64_t physical_memory);

// The refusal of a made solver list that holds a stub, which would only step
// through nonces without solving; "" when there is none. `cuda_solver_built`
// tells which executable made the list.
std::string refused_solvers(const std::vector<ISolver*>& solvers, bool cuda_solver_built);

// The machine's physical memory in bytes; 0 when the system cannot tell.
std::uint64_t physical_memory();

#endif

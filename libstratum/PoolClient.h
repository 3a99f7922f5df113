#ifndef MORAINE_LIBSTRATUM_POOLCLIENT_H
#define MORAINE_LIBSTRATUM_POOLCLIENT_H

#include "libstratum/StratumClient.h"
#include "libstratum/ZcashStratum.h"

// The program's pool client. It is compiled once, in StratumClient.cpp; its
// users include this header and share that code.
using PoolClient = StratumClient<ZcashMiner, ZcashJob, EquihashSolution>;
extern template class StratumClient<ZcashMiner, ZcashJob, EquihashSolution>;

#endif

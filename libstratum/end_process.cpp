#include "libstratum/end_process.h"

#include <unistd.h>

#include <boost/log/core.hpp>
#include <cstdio>
#include <iostream>

void end_process(int status) {
    boost::log::core::get()->flush();
    std::cout.flush();
    std::clog.flush();
    std::fflush(nullptr);
    _exit(status);
}

#ifndef MORAINE_DRIVER_CONSOLE_TEXT_H
#define MORAINE_DRIVER_CONSOLE_TEXT_H

#include <iostream>

// The start-up banner; each line flushed.
void print_banner(std::ostream& out = std::cout);

// The help text of -h; each line flushed.
void print_help(std::ostream& out = std::cout);

// No OpenCL back-end is built, so there is nothing to list.
void print_opencl_info();

#endif

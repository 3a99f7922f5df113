#ifndef MORAINE_LIBSTRATUM_END_PROCESS_H
#define MORAINE_LIBSTRATUM_END_PROCESS_H

// Ends the process from any thread: flushes the log and the standard streams,
// then _exit, so no static destructor runs under threads still at work.
[[noreturn]] void end_process(int status);

#endif

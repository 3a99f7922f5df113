#ifndef MORAINE_DRIVER_LOGGING_H
#define MORAINE_DRIVER_LOGGING_H

#include <boost/shared_ptr.hpp>
#include <iosfwd>

// Adds the "TimeStamp" and "ThreadID" attributes and one synchronous sink on
// std::clog that writes "[%H:%M:%S][thread id] message" per record, flushed at
// once, for records of trivial severity `level` or higher.
void init_console_log(int level);

// The same sink on any stream (tests capture the log this way).
void init_stream_log(boost::shared_ptr<std::ostream> stream, int level);

// Removes every sink from the logging core.
void remove_log_sinks();

#endif

#include "driver/logging.h"

#include <boost/core/null_deleter.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/log/attributes/clock.hpp>
#include <boost/log/attributes/current_thread_id.hpp>
#include <boost/log/core.hpp>
#include <boost/log/expressions.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/log/sinks/text_ostream_backend.hpp>
#include <boost/log/support/date_time.hpp>
#include <boost/log/trivial.hpp>
#include <iostream>

namespace logging = boost::log;
namespace expr = boost::log::expressions;

void init_stream_log(boost::shared_ptr<std::ostream> stream, int level) {
    auto core = logging::core::get();
    core->add_global_attribute("TimeStamp", logging::attributes::local_clock());
    core->add_global_attribute("ThreadID", logging::attributes::current_thread_id());

    auto backend = boost::make_shared<logging::sinks::text_ostream_backend>();
    backend->add_stream(stream);
    backend->auto_flush(true);
    using sink_t = logging::sinks::synchronous_sink<logging::sinks::text_ostream_backend>;
    auto sink = boost::make_shared<sink_t>(backend);

    // Compared as numbers so that a level above 5 hides all and below 0 shows all.
    sink->set_filter([level](const logging::attribute_value_set& values) {
        auto severity = values[logging::trivial::severity];
        return severity && static_cast<int>(severity.get()) >= level;
    });
    sink->set_formatter(
        expr::stream << "["
                     << expr::format_date_time<boost::posix_time::ptime>("TimeStamp", "%H:%M:%S")
                     << "]["
                     << expr::attr<logging::attributes::current_thread_id::value_type>("ThreadID")
                     << "] " << expr::smessage);
    core->add_sink(sink);
}

void init_console_log(int level) {
    init_stream_log(boost::shared_ptr<std::ostream>(&std::clog, boost::null_deleter()), level);
}

void remove_log_sinks() {
    logging::core::get()->remove_all_sinks();
}

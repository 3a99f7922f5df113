#ifndef MORAINE_TESTS_STRATUM_LOG_CAPTURE_H
#define MORAINE_TESTS_STRATUM_LOG_CAPTURE_H

#include <boost/log/core.hpp>
#include <boost/log/sinks/basic_sink_backend.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/log/trivial.hpp>
#include <boost/make_shared.hpp>
#include <mutex>
#include <string>
#include <vector>

// Keeps every log record (severity and message) of the test in memory.
class LogCapture {
  public:
    struct Line {
        boost::log::trivial::severity_level severity;
        std::string message;
    };

    LogCapture() : backend_(boost::make_shared<Backend>()) {
        sink_ = boost::make_shared<Sink>(backend_);
        boost::log::core::get()->add_sink(sink_);
    }
    ~LogCapture() { boost::log::core::get()->remove_sink(sink_); }

    std::vector<Line> lines() const {
        std::lock_guard<std::mutex> lock(backend_->mutex);
        return backend_->lines;
    }
    // Every message, in the order logged.
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& l : lines()) out.push_back(l.message);
        return out;
    }
    bool has(boost::log::trivial::severity_level severity, const std::string& message) const {
        for (const auto& l : lines())
            if (l.severity == severity && l.message == message) return true;
        return false;
    }
    // Lines of `severity` or above.
    int count_at_least(boost::log::trivial::severity_level severity) const {
        int n = 0;
        for (const auto& l : lines()) n += l.severity >= severity;
        return n;
    }
    int count_containing(const std::string& part) const {
        int n = 0;
        for (const auto& l : lines()) n += l.message.find(part) != std::string::npos;
        return n;
    }

  private:
    struct Backend
        : boost::log::sinks::basic_sink_backend<boost::log::sinks::synchronized_feeding> {
        void consume(const boost::log::record_view& rec) {
            auto sev = boost::log::extract<boost::log::trivial::severity_level>("Severity", rec);
            auto msg = boost::log::extract<std::string>("Message", rec);
            std::lock_guard<std::mutex> lock(mutex);
            lines.push_back({sev ? *sev : boost::log::trivial::info, msg ? *msg : std::string()});
        }
        mutable std::mutex mutex;
        std::vector<Line> lines;
    };
    using Sink = boost::log::sinks::synchronous_sink<Backend>;
    boost::shared_ptr<Backend> backend_;
    boost::shared_ptr<Sink> sink_;
};

#endif

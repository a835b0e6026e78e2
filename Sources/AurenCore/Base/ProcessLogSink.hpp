#pragma once

#include <memory>

#include "AurenCore/Base/Log.hpp"

namespace auren {

// A receiver of the lines logged on every thread of the process while it is
// bound, beside standard error (such as the log file of a recording). A line
// goes to a sink with its private arguments written as "<private>" unless
// AUREN_LOG_PRIVATE=1, the same as on standard error. Lines logged where a
// LogCapture is bound reach no sink.
class ProcessLogSink {
public:
    virtual ~ProcessLogSink() = default;

    // One line. Sinks receive one line at a time, whatever the thread; a
    // line that the sink's own work logs meanwhile (on the same thread)
    // reaches no sink. Never throws.
    virtual void write(const LogLine& line) noexcept = 0;

    // Binds a sink for as long as the binding lives; bindings end in any
    // order. Ending one waits for a line the sink is writing.
    class Binding {
    public:
        explicit Binding(std::shared_ptr<ProcessLogSink> sink);
        ~Binding();
        Binding(const Binding&) = delete;
        Binding& operator=(const Binding&) = delete;

    private:
        std::shared_ptr<ProcessLogSink> sink_;
    };

    // Whether any sink is bound now.
    static bool anyBound() noexcept;
    // Hands the line to every bound sink.
    static void deliver(const LogLine& line) noexcept;
};

}  // namespace auren

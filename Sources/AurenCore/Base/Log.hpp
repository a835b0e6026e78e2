#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Base/ThreadLocalScope.hpp"

namespace auren {

// How serious a log line is, from chatter to a broken promise.
enum class LogLevel { debug, info, notice, error, fault };

const char* logLevelName(LogLevel level) noexcept;

// One line as a sink receives it. `message` has every argument filled in;
// `format` is the line's fixed text with its placeholders.
struct LogLine {
    std::string subsystem;
    std::string category;
    LogLevel level = LogLevel::notice;
    std::string format;
    std::string message;

    bool operator==(const LogLine&) const = default;
};

// The logger of one area ("storage", "history", ...) of the subsystem
// "ca.tavaro.auren.app". Formats use the placeholders %{public}s,
// %{private}s, %{public}lld and so on; each takes the next argument in turn,
// and a placeholder's own privacy mark decides how it is written.
//
// Lines go to the sink bound on the calling thread (LogCapture) when there is
// one; else to the sinks bound for the whole process (ProcessLogSink) and to
// standard error when AUREN_LOG=1.
class Log {
public:
    static constexpr std::string_view subsystem = "ca.tavaro.auren.app";

    explicit Log(std::string category) : category_(std::move(category)) {}

    const std::string& category() const noexcept { return category_; }

    void write(LogLevel level, std::string_view format, const std::vector<std::string>& arguments = {}) const;

    void debug(std::string_view format, const std::vector<std::string>& arguments = {}) const {
        write(LogLevel::debug, format, arguments);
    }
    void info(std::string_view format, const std::vector<std::string>& arguments = {}) const {
        write(LogLevel::info, format, arguments);
    }
    void notice(std::string_view format, const std::vector<std::string>& arguments = {}) const {
        write(LogLevel::notice, format, arguments);
    }
    void error(std::string_view format, const std::vector<std::string>& arguments = {}) const {
        write(LogLevel::error, format, arguments);
    }
    void fault(std::string_view format, const std::vector<std::string>& arguments = {}) const {
        write(LogLevel::fault, format, arguments);
    }

    // Fills the placeholders of `format` with `arguments`; private ones are
    // written as "<private>" unless `revealPrivate`.
    static std::string render(std::string_view format, const std::vector<std::string>& arguments,
                              bool revealPrivate);

private:
    std::string category_;
};

// Collects every line logged on the constructing thread while it lives (tests
// read them back); lines do not reach standard error meanwhile. Bindings nest:
// the previous one is restored on destruction.
class LogCapture {
public:
    LogCapture() : binding_(this) {}
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<LogLine>& lines() const noexcept { return lines_; }
    // The messages of the lines of one category, in order.
    std::vector<std::string> messages(std::string_view category) const;
    bool contains(std::string_view message) const;

    void record(LogLine line) { lines_.push_back(std::move(line)); }

    // The innermost capture of the calling thread; null when none.
    static LogCapture* current() noexcept {
        LogCapture* const* bound = ThreadLocalScope<LogCapture, LogCapture*>::current();
        return bound != nullptr ? *bound : nullptr;
    }

private:
    std::vector<LogLine> lines_;
    ThreadLocalScope<LogCapture, LogCapture*> binding_;
};

}  // namespace auren

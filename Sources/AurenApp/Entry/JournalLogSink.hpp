#pragma once

#include <string>
#include <vector>

#include "AurenCore/Base/ProcessLogSink.hpp"

namespace auren {

// The app's log lines in the systemd journal: each line one entry with its
// message (private arguments as "<private>", as every sink receives them),
// its priority, the app's identifier, and the line's subsystem and category
// as fields of their own. Without a journal the lines are dropped.
class JournalLogSink final : public ProcessLogSink {
public:
    void write(const LogLine& line) noexcept override;

    // The journal fields of `line`, "NAME=value" each.
    static std::vector<std::string> fields(const LogLine& line);
    // The syslog priority of a level (debug 7 to fault 2).
    static int priority(LogLevel level) noexcept;
};

}  // namespace auren

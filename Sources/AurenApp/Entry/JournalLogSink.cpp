/*
 * Turns a log line into NAME=value strings, with its level mapped to a syslog priority, and hands
 * them to the journal as a single entry.
 */
#include "AurenApp/Entry/JournalLogSink.hpp"

#include <sys/uio.h>
#include <systemd/sd-journal.h>

#include "AurenApp/Entry/AppIdentity.hpp"

namespace auren {

int JournalLogSink::priority(LogLevel level) noexcept {
    switch (level) {
        case LogLevel::debug:
            return 7;
        case LogLevel::info:
            return 6;
        case LogLevel::notice:
            return 5;
        case LogLevel::error:
            return 3;
        case LogLevel::fault:
            return 2;
    }
    // Reached by a value outside the enumerators, which then counts as a notice.
    return 5;
}

std::vector<std::string> JournalLogSink::fields(const LogLine& line) {
    return {
        "MESSAGE=" + line.message,
        "PRIORITY=" + std::to_string(priority(line.level)),
        "SYSLOG_IDENTIFIER=" + std::string(AppIdentity::executableName),
        "AUREN_SUBSYSTEM=" + line.subsystem,
        "AUREN_CATEGORY=" + line.category,
    };
}

void JournalLogSink::write(const LogLine& line) noexcept {
    try {
        const std::vector<std::string> entry = fields(line);
        std::vector<iovec> parts;
        parts.reserve(entry.size());
        for (const std::string& field : entry) {
            // The pointers borrow from `entry`, so it must outlive the send. The explicit size
            // keeps a message with line breaks whole in its field.
            parts.push_back(iovec{const_cast<char*>(field.data()), field.size()});
        }
        sd_journal_sendv(parts.data(), static_cast<int>(parts.size()));
    } catch (...) {
        // A line that cannot be formed is dropped.
    }
}

}  // namespace auren

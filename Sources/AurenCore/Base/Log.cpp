/*
 * Renders log messages from a format and ready-made argument strings, hiding private arguments,
 * and hands them on. A current capture takes the line and ends the call; otherwise it goes to the
 * bound sinks, to standard error when AUREN_LOG asks for it, or to both. The environment flags are
 * read at each write, so nothing is cached here.
 */
#include "AurenCore/Base/Log.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "AurenCore/Base/ProcessLogSink.hpp"

namespace auren {

namespace {

bool environmentFlag(const char* name) {
    const char* value = std::getenv(name);
    // Only the exact text "1" switches a flag on; "true" or "yes" does not.
    return value != nullptr && std::strcmp(value, "1") == 0;
}

}  // namespace

const char* logLevelName(LogLevel level) noexcept {
    switch (level) {
        case LogLevel::debug: return "debug";
        case LogLevel::info: return "info";
        case LogLevel::notice: return "notice";
        case LogLevel::error: return "error";
        case LogLevel::fault: return "fault";
    }
    return "notice";
}

// Arguments are used in order, and hidden unless marked public, numeric or revealed. "%{public}s
// took %lld ms, %s" with "load", "12" and "x" gives "load took 12 ms, <private>".
std::string Log::render(std::string_view format, const std::vector<std::string>& arguments, bool revealPrivate) {
    std::string out;
    out.reserve(format.size());
    std::size_t next = 0;
    std::size_t i = 0;
    while (i < format.size()) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        if (format[i] != '%') {
            out += format[i++];
            continue;
        }
        // A placeholder: "%", an optional "{public}"/"{private}", then a
        // conversion ending in a letter other than a length modifier.
        std::size_t j = i + 1;
        bool isPublic = false;
        if (j < format.size() && format[j] == '{') {
            const std::size_t close = format.find('}', j);
            if (close == std::string_view::npos) {
                // An unclosed "{" cannot be read as a placeholder, so the rest of the format is
                // copied as it stands.
                out += format.substr(i);
                break;
            }
            isPublic = format.substr(j + 1, close - j - 1) == "public";
            j = close + 1;
        }
        while (j < format.size() && std::strchr("lhzjtq0123456789.-+ #", format[j]) != nullptr) ++j;
        // Steps over the conversion letter, so that it is format[j - 1] and j is where plain text
        // resumes.
        if (j < format.size()) ++j;
        // Numbers are never private in this system's formats.
        const char conversion = format[j - 1];
        if (conversion == 'd' || conversion == 'u' || conversion == 'f') isPublic = true;
        // A placeholder without an argument leaves no text; surplus arguments are ignored.
        if (next < arguments.size()) {
            out += (isPublic || revealPrivate) ? arguments[next] : std::string("<private>");
        }
        ++next;
        i = j;
    }
    return out;
}

void Log::write(LogLevel level, std::string_view format, const std::vector<std::string>& arguments) const {
    if (LogCapture* capture = LogCapture::current()) {
        // A capture gets private arguments in clear, whatever AUREN_LOG_PRIVATE says.
        capture->record(LogLine{std::string(subsystem), category_, level, std::string(format),
                                render(format, arguments, true)});
        return;
    }
    const bool toSinks = ProcessLogSink::anyBound();
    const bool toStandardError = environmentFlag("AUREN_LOG");
    // Leaves before rendering, so a line nobody receives costs no formatting.
    if (!toSinks && !toStandardError) return;
    const std::string message = render(format, arguments, environmentFlag("AUREN_LOG_PRIVATE"));
    // The line carries the raw format beside the rendered message.
    if (toSinks) ProcessLogSink::deliver(LogLine{std::string(subsystem), category_, level, std::string(format), message});
    if (!toStandardError) return;
    // The subsystem is printed with an explicit length, as a view need not end in a null byte.
    std::fprintf(stderr, "%.*s [%s] %s: %s\n", static_cast<int>(subsystem.size()), subsystem.data(),
                 category_.c_str(), logLevelName(level), message.c_str());
}

std::vector<std::string> LogCapture::messages(std::string_view category) const {
    std::vector<std::string> out;
    for (const auto& line : lines_) {
        if (line.category == category) out.push_back(line.message);
    }
    return out;
}

bool LogCapture::contains(std::string_view message) const {
    for (const auto& line : lines_) {
        // Compares the whole rendered message; a part of one does not match.
        if (line.message == message) return true;
    }
    return false;
}

}  // namespace auren

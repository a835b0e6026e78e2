/*
 * Works out process start times from the text files under /proc. A pid leads to its stat line, the
 * line to a state letter and a tick count, and that count plus the boot time to microseconds since
 * 1970. The boot time is kept after the first reading, so all conversions in one process share one
 * base. A file that cannot be read or parsed gives an empty optional.
 */
#include "AurenCore/Process/ProcessStart.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>
#include <string_view>

namespace auren {

namespace {

// The whole of a small /proc file (at most 64 KiB); nothing when it cannot
// be opened or read.
std::optional<std::string> readProcFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buffer[4096];
    bool failed = false;
    while (text.size() < 65536) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A signal can interrupt the read before any data arrives; that is retried, while other
        // errors discard the text gathered so far.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) failed = true;
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    if (failed) return std::nullopt;
    return text;
}

std::optional<std::uint64_t> unsignedField(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is not a digit, so the end check turns down
    // "12x"; a number too large for 64 bits sets the error.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::optional<std::uint64_t> readBootSeconds() {
    const auto text = readProcFile("/proc/stat");
    if (!text) return std::nullopt;
    std::size_t start = 0;
    while (start < text->size()) {
        std::size_t end = text->find('\n', start);
        if (end == std::string::npos) end = text->size();
        const std::string_view line(text->data() + start, end - start);
        if (line.rfind("btime ", 0) == 0) return unsignedField(line.substr(6));
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace

namespace ProcessStart {

std::optional<Sighting> sighting(std::int32_t pid) {
    if (pid <= 0) return std::nullopt;
    const auto text = readProcFile("/proc/" + std::to_string(pid) + "/stat");
    if (!text) return std::nullopt;
    const std::size_t close = text->rfind(')');
    if (close == std::string::npos) return std::nullopt;
    Sighting seen;
    std::size_t position = close + 1;
    // In "42 (a) b) S 1 ...", counting begins after the last parenthesis, so "S" is field 3 and
    // "1" is field 4.
    for (int number = 3; number <= 22; ++number) {
        while (position < text->size() && (*text)[position] == ' ') ++position;
        std::size_t end = text->find_first_of(" \n", position);
        if (end == std::string::npos) end = text->size();
        if (end == position) return std::nullopt;
        const std::string_view field(text->data() + position, end - position);
        if (number == 3) seen.state = field.front();
        if (number == 22) {
            const auto ticks = unsignedField(field);
            if (!ticks) return std::nullopt;
            seen.ticks = *ticks;
            return seen;
        }
        position = end;
    }
    return std::nullopt;
}

std::uint64_t ticksPerSecond() {
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    return perSecond > 0 ? static_cast<std::uint64_t>(perSecond) : 100;
}

// Rounds up so that the tolerance is never shorter than a tick: 100 ticks a second give 10000, and
// 1024 give 977, not 976.
std::uint64_t tickMicroseconds() { return (1'000'000 + ticksPerSecond() - 1) / ticksPerSecond(); }

std::optional<std::uint64_t> bootMicroseconds() {
    // The static keeps a failed reading too, so the file is not tried again.
    static const std::optional<std::uint64_t> boot = [] () -> std::optional<std::uint64_t> {
        const auto seconds = readBootSeconds();
        if (!seconds) return std::nullopt;
        return *seconds * 1'000'000;
    }();
    return boot;
}

std::optional<std::uint64_t> microseconds(const Sighting& seen) {
    const auto boot = bootMicroseconds();
    if (!boot) return std::nullopt;
    const std::uint64_t rate = ticksPerSecond();
    // Whole seconds and the remainder are scaled apart, which keeps the product small without
    // losing precision. At 100 ticks a second, 12345 ticks add 123000000 + 450000 microseconds.
    return *boot + (seen.ticks / rate) * 1'000'000 + (seen.ticks % rate) * 1'000'000 / rate;
}

std::optional<std::uint64_t> microseconds(std::int32_t pid) {
    const auto seen = sighting(pid);
    if (!seen) return std::nullopt;
    return microseconds(*seen);
}

}  // namespace ProcessStart

}  // namespace auren

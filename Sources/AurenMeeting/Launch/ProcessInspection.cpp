// Start times and error categories.

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cxxabi.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <system_error>
#include <typeinfo>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenMeeting/Launch/ProcessSpawner.hpp"

namespace auren::ProcessSpawner {

namespace {

// Reads to the end of the stream instead of asking for a size first, as files under /proc report a
// size of 0. An empty file gives an empty string, not nothing.
std::optional<std::string> readSmallFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return out.str();
}

// The whole text must be digits: an empty text, "12a", "-5" and a number beyond 64 bits all give
// nothing.
std::optional<std::uint64_t> parseUnsigned(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The boot time in seconds since 1970: the "btime" line of /proc/stat.
std::optional<std::uint64_t> bootTime() {
    const auto text = readSmallFile("/proc/stat");
    if (!text) return std::nullopt;
    std::istringstream lines(*text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("btime ", 0) == 0) return parseUnsigned(std::string_view(line).substr(6));
    }
    return std::nullopt;
}

// Field 22 of /proc/<pid>/stat: when the process started, in clock ticks
// after boot. The name in field 2 may hold spaces and parentheses, so the
// fields are counted from its last closing parenthesis.
std::optional<std::uint64_t> startTicks(std::int32_t pid) {
    const auto text = readSmallFile("/proc/" + std::to_string(pid) + "/stat");
    if (!text) return std::nullopt;
    const auto close = text->rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(text->substr(close + 1));
    std::string field;
    // The first field after the parenthesis is number 3, the state, so field 22 is the twentieth
    // one read. For "42 (a) b) S 1" the count starts at "S".
    for (int number = 3; fields >> field; ++number) {
        if (number == 22) return parseUnsigned(field);
    }
    return std::nullopt;
}

std::string demangled(const char* name) {
    int status = 0;
    // The demangler allocates its result with malloc, so it is released with free and not delete.
    std::unique_ptr<char, void (*)(void*)> result(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && result ? std::string(result.get()) : std::string(name);
}

}  // namespace

// Microseconds since 1970, or nothing when the process or the boot time cannot be read.
std::optional<std::uint64_t> startTime(std::int32_t pid) {
    if (pid <= 0) return std::nullopt;
    const auto ticks = startTicks(pid);
    if (!ticks) return std::nullopt;
    const auto boot = bootTime();
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    if (!boot || perSecond <= 0) return std::nullopt;
    const auto rate = static_cast<std::uint64_t>(perSecond);
    // Whole seconds and the remaining ticks are converted apart, which keeps the fraction and
    // avoids multiplying the full tick count by a million. With boot 1000, 250 ticks and a rate of
    // 100: 1,000,000,000 + 2,000,000 + 500,000 = 1,002,500,000.
    return *boot * 1'000'000 + (*ticks / rate) * 1'000'000 + (*ticks % rate) * 1'000'000 / rate;
}

// The first matching type decides. A std::system_error with ENOENT in the generic category gives
// "generic 2"; other errors give their type name with a 0, as in "std::runtime_error 0". The
// error's message is left out.
std::string logCategory(const std::exception& error) {
    if (const auto* auren = dynamic_cast<const AurenError*>(&error)) return AurenError::caseName(auren->kind());
    if (dynamic_cast<const CancellationError*>(&error) != nullptr) return "cancelled";
    if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
        return std::string(system->code().category().name()) + " " + std::to_string(system->code().value());
    }
    return demangled(typeid(error).name()) + " 0";
}

std::string logCategory(const std::exception_ptr& error) {
    try {
        // Rethrowing a null pointer is undefined, so a null one skips this and ends as "unknown
        // 0", like an exception that is not a std::exception.
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return logCategory(caught);
    } catch (...) {
        // Not a standard exception: there is nothing more to name.
    }
    return "unknown 0";
}

}  // namespace auren::ProcessSpawner

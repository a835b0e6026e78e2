/*
 * Decides from the arguments and the environment alone what the process should do, without
 * starting anything. `request` picks the mode, `usage` supplies the help text, and
 * `displayProblem` says whether a window could open, reading variables through `value`.
 */
#include "AurenApp/Entry/AppCommandLine.hpp"

#include <algorithm>

namespace auren::AppCommandLine {

namespace {

// Unset and empty variables look the same to the callers: both give an empty string.
std::string value(const Environment& environment, const std::string& name) {
    const auto found = environment.find(name);
    return found == environment.end() ? std::string() : found->second;
}

}  // namespace

Request request(const std::vector<std::string_view>& arguments) {
    const auto given = [&](std::string_view argument) {
        return std::find(arguments.begin(), arguments.end(), argument) != arguments.end();
    };
    // Tested first so that it wins over the help options wherever it stands.
    if (given("--check")) return Request::check;
    if (given("--help") || given("-h")) return Request::help;
    return Request::run;
}

std::string usage() {
    return "Usage: Murmel [--check]\n"
           "\n"
           "Starts Murmel in the tray: dictation, meetings, reading aloud.\n"
           "\n"
           "  --check    print the permissions Murmel has as JSON and exit\n"
           "  --help     print this help and exit\n";
}

std::optional<std::string> displayProblem(const Environment& environment) {
    const bool x11 = !value(environment, "DISPLAY").empty();
    const bool wayland = !value(environment, "WAYLAND_DISPLAY").empty();
    const std::string platforms = value(environment, "QT_QPA_PLATFORM");
    if (platforms.empty()) {
        if (x11 || wayland) return std::nullopt;
        return "Murmel needs a desktop session to open its windows: neither DISPLAY nor WAYLAND_DISPLAY is set.";
    }
    // A list ("wayland;xcb") is tried in its order: one that can start will do.
    std::string missing;
    std::size_t from = 0;
    // For "wayland;xcb", the first pass takes positions 0 to 6 and moves on to 8; the second finds
    // no separator, ends at the size 11 and sets `from` to 12, which stops the loop.
    while (from <= platforms.size()) {
        const std::size_t end = std::min(platforms.find(';', from), platforms.size());
        const std::string platform = platforms.substr(from, end - from);
        from = end + 1;
        // Only the prefix is compared, so a name with a suffix, such as "wayland-egl" below,
        // counts as its family.
        if (platform.starts_with("xcb")) {
            if (x11) return std::nullopt;
            if (missing.empty()) missing = "DISPLAY";
        } else if (platform.starts_with("wayland")) {
            if (wayland) return std::nullopt;
            // The first unmet platform keeps its place: "wayland;xcb" with neither variable set
            // names WAYLAND_DISPLAY.
            if (missing.empty()) missing = "WAYLAND_DISPLAY";
        } else if (!platform.empty()) {
            return std::nullopt;
        }
    }
    // Reached with nothing missing when the list holds only separators, as in ";".
    if (missing.empty()) return std::nullopt;
    return "Murmel needs a desktop session to open its windows: " + missing + " is not set.";
}

}  // namespace auren::AppCommandLine

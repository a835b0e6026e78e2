#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Base/Environment.hpp"

// What the app's command line asks before anything is started: the check
// document, the usage, or the app. Pure.
namespace auren::AppCommandLine {

enum class Request { check, help, run };

// `--check` wherever it stands and whatever else is given; else `--help`
// or `-h` anywhere; else the app (other arguments are Qt's).
Request request(const std::vector<std::string_view>& arguments);

// The usage `--help` prints, ending in a newline.
std::string usage();

// Why the app cannot open a window in `environment`: one sentence naming
// the variable to set, or none. Only the platforms that need a display
// server count: X11 without DISPLAY, Wayland without WAYLAND_DISPLAY, and
// without QT_QPA_PLATFORM neither of them; another platform named in
// QT_QPA_PLATFORM (offscreen, say) passes.
std::optional<std::string> displayProblem(const Environment& environment);

}  // namespace auren::AppCommandLine

#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "EndToEnd/DesktopApp.hpp"
#include "EndToEnd/LaunchedApp.hpp"
#include "EndToEnd/StartedProgram.hpp"

// The built app run through its own entry in Helpers/screen_places_stand_in.cpp,
// whose watcher only notes where its controls are on the screen and what
// they show (one JSON object a line in $HOME/places.log): a test reads the
// notes and clicks there as a user does.
namespace auren::apptests {

inline const std::filesystem::path& watchedApp() {
    static const std::filesystem::path program = std::filesystem::path(AUREN_TEST_HELPERS_DIR) / "screen_places_stand_in";
    return program;
}

// The watcher's last note of `event` (of the Settings control of `action`
// when given); none before its first.
inline std::optional<nlohmann::json> place(const DesktopEnvironment& environment, const std::string& event,
                                           const std::string& action = "") {
    std::optional<nlohmann::json> last;
    for (const nlohmann::json& note : jsonLines(std::filesystem::path(environment.at("HOME")) / "places.log")) {
        if (!note.is_object() || note.value("event", "") != event) continue;
        if (!action.empty() && note.value("action", "") != action) continue;
        last = note;
    }
    return last;
}

// A click at `x`, `y` of the screen (`repeat` clicks 60 ms apart).
inline void clickAt(const LaunchedApp& launched, int x, int y, int repeat = 1) {
    launched.app.xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "--repeat",
                          std::to_string(repeat), "--delay", "60", "1"});
}

// A click where the note says, on the screen.
inline void clickAt(const LaunchedApp& launched, const nlohmann::json& seen, int repeat = 1) {
    clickAt(launched, seen.value("x", 0), seen.value("y", 0), repeat);
}

}  // namespace auren::apptests

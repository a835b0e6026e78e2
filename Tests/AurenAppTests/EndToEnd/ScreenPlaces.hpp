#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "EndToEnd/DesktopApp.hpp"
#include "EndToEnd/LaunchedApp.hpp"
#include "EndToEnd/StartedProgram.hpp"
#include "Support/WaitUntil.hpp"

// The built app run through its own entry in Helpers/screen_places_stand_in.cpp,
// whose watcher only notes where its controls are on the screen and what
// they show (one JSON object a line in $HOME/places.log): a test reads the
// notes and clicks there as a user does.
namespace auren::apptests {

inline const std::filesystem::path& watchedApp() {
    static const std::filesystem::path program = std::filesystem::path(AUREN_TEST_HELPERS_DIR) / "screen_places_stand_in";
    return program;
}

// The watcher's last note of `event` (of the control of `action` when
// given: a Settings action, else a button's title); none before its first.
inline std::optional<nlohmann::json> place(const DesktopEnvironment& environment, const std::string& event,
                                           const std::string& action = "") {
    std::optional<nlohmann::json> last;
    for (const nlohmann::json& note : jsonLines(std::filesystem::path(environment.at("HOME")) / "places.log")) {
        if (!note.is_object() || note.value("event", "") != event) continue;
        if (!action.empty() && note.value("action", note.value("text", "")) != action) continue;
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

// The speaker pop-up of the first turn of a review the main window shows,
// enabled; none while there is none.
inline std::optional<nlohmann::json> reviewInMainWindow(const LaunchedApp& launched) {
    const std::optional<nlohmann::json> popUp = place(launched.app.environment(), "speakerPopUp");
    if (popUp && popUp->value("window", "") == launched.main && popUp->value("shown", false) &&
        popUp->value("enabled", false)) {
        return popUp;
    }
    return std::nullopt;
}

// Opens the review of the first meeting of the Meetings list (Ctrl+3, then
// a double click on its row), a few times at most when a click was lost:
// its first turn's speaker pop-up once the main window shows it; none when
// it never did.
inline std::optional<nlohmann::json> openFirstReview(const LaunchedApp& launched) {
    using namespace std::chrono_literals;
    const DesktopEnvironment& environment = launched.app.environment();
    std::optional<nlohmann::json> popUp;
    for (int opening = 0; opening < 3 && !popUp; ++opening) {
        launched.app.raise(launched.main);
        launched.app.xdotool({"key", "ctrl+3"});
        std::optional<nlohmann::json> row;
        if (!testsupport::waitUntil(30s, [&] {
                row = place(environment, "meetingRow");
                return (row && row->value("shown", false)) || reviewInMainWindow(launched);
            })) {
            return std::nullopt;
        }
        if (!reviewInMainWindow(launched)) clickAt(launched, *row, 2);
        testsupport::waitUntil(30s, [&] {
            popUp = reviewInMainWindow(launched);
            return popUp.has_value();
        });
    }
    return popUp;
}

}  // namespace auren::apptests

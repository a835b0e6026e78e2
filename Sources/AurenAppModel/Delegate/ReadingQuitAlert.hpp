#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace auren {

// One alert of the Reading list's quit check: its message, its informative
// text, its buttons in order, and which of them Return and Escape choose.
struct ReadingQuitAlert {
    static constexpr const char* keepButton = "Keep Rendering";
    static constexpr const char* stopButton = "Stop";
    static constexpr const char* cancelButton = "Cancel";
    static constexpr const char* quitAnywayButton = "Quit Anyway";
    static constexpr const char* okButton = "OK";

    std::string message;
    std::string informative;
    std::vector<std::string> buttons;
    std::size_t defaultButton = 0;
    std::size_t escapeButton = 0;

    bool operator==(const ReadingQuitAlert&) const = default;

    // Nothing is being made but the list could not be saved: Cancel (the
    // default) or Quit Anyway; the notice ends the text.
    static ReadingQuitAlert unsaved(const std::string& notice);
    // A reading is being made (`title`, none when unknown) with `waiting`
    // more behind it. `canKeep`: the list saves, so Keep Rendering (the
    // default), Stop and Cancel; otherwise Stop (the default) and Cancel.
    static ReadingQuitAlert busy(const std::string* title, std::size_t waiting, bool canKeep);
    // The chosen preparation could not be saved and the app stays: after
    // Keep Rendering (`kept`) or Stop; OK only; the notice ends the text.
    static ReadingQuitAlert notQuit(bool kept, const std::string& notice);
};

}  // namespace auren

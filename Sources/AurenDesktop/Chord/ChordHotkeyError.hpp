#pragma once

#include <exception>
#include <string>

namespace auren {

// Why a chord could not be registered: another client holds it, the display
// refused the grab with another X error, or there is no X display.
class ChordHotkeyError : public std::exception {
public:
    enum class Kind { alreadyUsed, registrationFailed, noDisplay };

    // "<title> is already used by another app, so it cannot read the selection aloud."
    static ChordHotkeyError alreadyUsed(const std::string& title);
    // "<title> could not be set up as a shortcut (error <status>)."
    static ChordHotkeyError registrationFailed(const std::string& title, int status);
    // "<title> could not be set up as a shortcut: there is no X11 display."
    static ChordHotkeyError noDisplay(const std::string& title);

    Kind kind() const noexcept { return kind_; }
    // The X error code of a failed registration; 0 otherwise.
    int status() const noexcept { return status_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    ChordHotkeyError(Kind kind, int status, std::string description)
        : kind_(kind), status_(status), description_(std::move(description)) {}

    Kind kind_;
    int status_ = 0;
    std::string description_;
};

}  // namespace auren

#pragma once

#include <exception>

namespace auren {

// Why the hold-to-talk key cannot be watched: the display cannot show keys
// (none, or no XInput2 2.0 or XTest), another client holds Control–Alt–Space,
// or the watch could not be joined to the display's event loop (its thread
// or its wake-up could not be had, or the raw key events were refused).
class HotkeyStartError : public std::exception {
public:
    enum class Kind { accessibilityNotGranted, tapRefused, runLoopUnavailable };

    static HotkeyStartError accessibilityNotGranted() { return HotkeyStartError(Kind::accessibilityNotGranted); }
    static HotkeyStartError tapRefused() { return HotkeyStartError(Kind::tapRefused); }
    static HotkeyStartError runLoopUnavailable() { return HotkeyStartError(Kind::runLoopUnavailable); }

    Kind kind() const noexcept { return kind_; }
    // The sentence shown to the user.
    const char* what() const noexcept override;

    bool operator==(const HotkeyStartError& other) const noexcept { return kind_ == other.kind_; }

private:
    explicit HotkeyStartError(Kind kind) : kind_(kind) {}

    Kind kind_;
};

}  // namespace auren

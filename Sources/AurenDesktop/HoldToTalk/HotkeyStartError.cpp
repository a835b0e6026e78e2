/*
 * Maps each kind to a fixed sentence; these are string literals, so the returned pointer outlives
 * the error object.
 */
#include "AurenDesktop/HoldToTalk/HotkeyStartError.hpp"

namespace auren {

const char* HotkeyStartError::what() const noexcept {
    switch (kind_) {
        case Kind::accessibilityNotGranted:
            return "The hold-to-talk shortcut needs an X11 session with the XInput2 and XTest extensions; Murmel "
                   "cannot see keys here.";
        case Kind::tapRefused:
            return "The system refused the hold-to-talk shortcut: another application holds Control–Alt–Space. "
                   "Choose Right Alt in Settings or free the shortcut, then retry.";
        case Kind::runLoopUnavailable:
            return "Could not attach the hold-to-talk key watch to the display's event loop.";
    }
    // Reached only by a value outside the enum; having no default label lets compilers warn about
    // an unhandled kind.
    return "";
}

}  // namespace auren

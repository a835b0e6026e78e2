/*
 * Builds the full sentence for each failure up front, so what() can hand out a pointer into the
 * stored string without allocating.
 */
#include "AurenDesktop/Chord/ChordHotkeyError.hpp"

namespace auren {

ChordHotkeyError ChordHotkeyError::alreadyUsed(const std::string& title) {
    return ChordHotkeyError(Kind::alreadyUsed, 0,
                            title + " is already used by another app, so it cannot read the selection aloud.");
}

ChordHotkeyError ChordHotkeyError::registrationFailed(const std::string& title, int status) {
    // The X error code goes into both status() and the text: status 10 reads "(error 10)".
    return ChordHotkeyError(Kind::registrationFailed, status,
                            title + " could not be set up as a shortcut (error " + std::to_string(status) + ").");
}

ChordHotkeyError ChordHotkeyError::noDisplay(const std::string& title) {
    return ChordHotkeyError(Kind::noDisplay, 0, title + " could not be set up as a shortcut: there is no X11 display.");
}

}  // namespace auren

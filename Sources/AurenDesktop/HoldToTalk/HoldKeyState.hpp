#pragma once

#include <optional>
#include <set>

#include "AurenCore/Dictation/HotkeyAction.hpp"
#include "AurenDesktop/Hotkeys/HotkeyChoice.hpp"

namespace auren {

// What the hold-to-talk key's events mean, without the display: the key
// codes of the right Alt key and of Escape, and for Control–Alt–Space the
// grabbed combination's own press and release. Control–Alt–Space is down
// from the combination's press to its release; the right Alt key is down
// from a press made while no other key is down ("alone") to its release;
// repeated presses of a held key change nothing. Escape gives `cancelled`
// only while the key is down or a session is active, and exactly then its
// grab is wanted.
class HoldKeyState {
public:
    struct Keys {
        unsigned rightAlt = 0;
        unsigned escape = 0;
    };

    HoldKeyState(HotkeyChoice shortcut, Keys keys) : shortcut_(shortcut), keys_(keys) {}

    // The grabbed combination was pressed or let go (Control–Alt–Space only).
    std::optional<HotkeyAction> combinationPressed();
    std::optional<HotkeyAction> combinationReleased();
    // A raw key event of any key.
    std::optional<HotkeyAction> keyPressed(unsigned keycode);
    std::optional<HotkeyAction> keyReleased(unsigned keycode);

    void setSessionActive(bool active) noexcept { sessionActive_ = active; }
    bool isDown() const noexcept { return down_; }
    bool wantsEscape() const noexcept { return down_ || sessionActive_; }

private:
    HotkeyChoice shortcut_;
    Keys keys_;
    bool down_ = false;
    bool sessionActive_ = false;
    std::set<unsigned> otherKeysDown_;
};

}  // namespace auren

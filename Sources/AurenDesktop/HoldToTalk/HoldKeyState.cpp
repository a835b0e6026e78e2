/*
 * Turns key presses and releases into began, ended and cancelled, with down_ as the one record of
 * a running hold. Right Alt starts a hold only while otherKeysDown_ is empty, so the other keys'
 * events must be passed in too.
 */
#include "AurenDesktop/HoldToTalk/HoldKeyState.hpp"

namespace auren {

std::optional<HotkeyAction> HoldKeyState::combinationPressed() {
    if (shortcut_ != HotkeyChoice::controlOptionSpace || down_) return std::nullopt;
    down_ = true;
    return HotkeyAction::began;
}

std::optional<HotkeyAction> HoldKeyState::combinationReleased() {
    if (shortcut_ != HotkeyChoice::controlOptionSpace || !down_) return std::nullopt;
    down_ = false;
    return HotkeyAction::ended;
}

std::optional<HotkeyAction> HoldKeyState::keyPressed(unsigned keycode) {
    if (keycode == keys_.escape && keycode != 0) {
        otherKeysDown_.insert(keycode);
        // Cancelling leaves down_ set, so letting the key go afterwards still gives `ended`.
        return wantsEscape() ? std::optional(HotkeyAction::cancelled) : std::nullopt;
    }
    if (shortcut_ == HotkeyChoice::rightOption && keycode == keys_.rightAlt && keycode != 0) {
        if (down_ || !otherKeysDown_.empty()) return std::nullopt;
        down_ = true;
        return HotkeyAction::began;
    }
    otherKeysDown_.insert(keycode);
    return std::nullopt;
}

std::optional<HotkeyAction> HoldKeyState::keyReleased(unsigned keycode) {
    if (shortcut_ == HotkeyChoice::rightOption && keycode == keys_.rightAlt && keycode != 0) {
        if (!down_) return std::nullopt;
        down_ = false;
        return HotkeyAction::ended;
    }
    // Erasing a key that was never recorded, such as one already held when watching began, is
    // harmless.
    otherKeysDown_.erase(keycode);
    return std::nullopt;
}

}  // namespace auren

/*
 * Converts a choice to its stored text and back; the comparison is exact, so "ControlOptionSpace"
 * loads as the right Alt key.
 */
#include "AurenDesktop/Hotkeys/HotkeyChoice.hpp"

namespace auren::HotkeyChoices {

std::string_view rawValue(HotkeyChoice choice) noexcept {
    return choice == HotkeyChoice::controlOptionSpace ? "controlOptionSpace" : "rightOption";
}

HotkeyChoice fromStored(const std::optional<std::string>& stored) noexcept {
    if (stored && *stored == "controlOptionSpace") return HotkeyChoice::controlOptionSpace;
    return HotkeyChoice::rightOption;
}

}  // namespace auren::HotkeyChoices

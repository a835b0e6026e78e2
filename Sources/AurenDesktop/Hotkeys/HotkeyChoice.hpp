#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace auren {

// The hold-to-talk key: Control–Alt–Space or the right Alt key alone, stored
// under the user default "shortcut" as "controlOptionSpace" or "rightOption".
enum class HotkeyChoice { controlOptionSpace, rightOption };

namespace HotkeyChoices {

inline constexpr std::string_view defaultsKey = "shortcut";

// The stored text of a choice.
std::string_view rawValue(HotkeyChoice choice) noexcept;

// The choice a stored text names; the right Alt key for a missing or any
// other text.
HotkeyChoice fromStored(const std::optional<std::string>& stored) noexcept;

}  // namespace HotkeyChoices

}  // namespace auren

#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "AurenCore/JSON/ClosedEnum.hpp"

namespace auren {

// Which microphone a capture records: the system's default input, which it
// follows, or the built-in microphone.
enum class MicrophoneSelection { systemDefault, builtIn };

constexpr std::array<EnumCase<MicrophoneSelection>, 2> enumCases(MicrophoneSelection) {
    return {{{MicrophoneSelection::systemDefault, "systemDefault"}, {MicrophoneSelection::builtIn, "builtIn"}}};
}

// The value of the recorder command's microphone option for a choice:
// "default" or "built-in" (records keep the raw values instead).
constexpr std::string_view microphoneArgument(MicrophoneSelection selection) {
    return selection == MicrophoneSelection::builtIn ? "built-in" : "default";
}

// The choice an option value names: exactly "default" or "built-in", neither
// trimmed nor case-folded; none for any other text.
constexpr std::optional<MicrophoneSelection> microphoneSelection(std::string_view argument) {
    for (const auto& entry : enumCases(MicrophoneSelection{})) {
        if (microphoneArgument(entry.value) == argument) return entry.value;
    }
    return std::nullopt;
}

}  // namespace auren

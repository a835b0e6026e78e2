#pragma once

#include <array>

#include "AurenCore/JSON/ClosedEnum.hpp"

namespace auren {

// Which microphone a capture records: the system's default input, which it
// follows, or the built-in microphone.
enum class MicrophoneSelection { systemDefault, builtIn };

constexpr std::array<EnumCase<MicrophoneSelection>, 2> enumCases(MicrophoneSelection) {
    return {{{MicrophoneSelection::systemDefault, "systemDefault"}, {MicrophoneSelection::builtIn, "builtIn"}}};
}

}  // namespace auren

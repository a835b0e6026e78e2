#pragma once

#include <optional>

#include "AurenAudio/Capture/InputDevice.hpp"

namespace auren {

// The input devices present at one moment.
struct InputDevices {
    std::optional<InputDevice> builtIn;
    std::optional<InputDevice> systemDefault;

    bool operator==(const InputDevices&) const = default;
};

}  // namespace auren

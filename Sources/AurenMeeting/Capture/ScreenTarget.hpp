#pragma once

#include <array>

#include "AurenCore/Base/ClosedEnum.hpp"

namespace auren {

// Which screen a meeting's screen capture records: the display the meeting
// runs on, or the main display.
enum class ScreenCaptureTarget { display, main };

constexpr std::array<EnumCase<ScreenCaptureTarget>, 2> enumCases(ScreenCaptureTarget) {
    return {{{ScreenCaptureTarget::display, "display"}, {ScreenCaptureTarget::main, "main"}}};
}

}  // namespace auren

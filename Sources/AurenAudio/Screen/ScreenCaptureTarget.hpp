#pragma once

#include <array>

#include "AurenCore/JSON/ClosedEnum.hpp"

namespace auren {

// Which screen a meeting captures: every display that does not mirror
// another, or only the main display. No screen capture is no target at all
// (an absent optional), never a third case.
enum class ScreenCaptureTarget { display, main };

constexpr std::array<EnumCase<ScreenCaptureTarget>, 2> enumCases(ScreenCaptureTarget) {
    return {{{ScreenCaptureTarget::display, "display"}, {ScreenCaptureTarget::main, "main"}}};
}

}  // namespace auren

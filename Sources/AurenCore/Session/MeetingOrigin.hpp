#pragma once

#include <array>

#include "AurenCore/JSON/ClosedEnum.hpp"

namespace auren {

// How a session came to exist.
enum class MeetingOrigin { recorded, imported };

constexpr std::array<EnumCase<MeetingOrigin>, 2> enumCases(MeetingOrigin) {
    return {{{MeetingOrigin::recorded, "recorded"}, {MeetingOrigin::imported, "imported"}}};
}

}  // namespace auren

#pragma once

#include <array>

#include "AurenCore/JSON/ClosedEnum.hpp"

namespace auren {

// The kind of meeting: microphone only, or a call with the system's or an
// application's audio as well.
enum class MeetingMode { inPerson, call };

constexpr std::array<EnumCase<MeetingMode>, 2> enumCases(MeetingMode) {
    return {{{MeetingMode::inPerson, "inPerson"}, {MeetingMode::call, "call"}}};
}

}  // namespace auren

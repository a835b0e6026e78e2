#pragma once

#include <array>
#include <string_view>

#include "AurenCore/JSON/ClosedEnum.hpp"
#include "AurenCore/Session/TrackName.hpp"

namespace auren {

// Whether a voice sample's speech was heard in the room or through a call.
enum class RecordingCondition { room, call };

constexpr std::array<EnumCase<RecordingCondition>, 2> enumCases(RecordingCondition) {
    return {{{RecordingCondition::room, "room"}, {RecordingCondition::call, "call"}}};
}

// The condition of speech from a track: exactly "system" is a call, every
// other track is the room.
constexpr RecordingCondition recordingCondition(std::string_view track) {
    return track == TrackName::system ? RecordingCondition::call : RecordingCondition::room;
}

}  // namespace auren

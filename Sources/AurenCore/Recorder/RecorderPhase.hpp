#pragma once

#include <array>

#include "AurenCore/JSON/ClosedEnum.hpp"

namespace auren {

// Where a recorder is in its life. A phase string this program does not
// know reads as `unknown` (only a value that is not a string fails), and is
// then written back as "unknown".
enum class RecorderPhase {
    starting,
    recording,
    paused,
    waiting,
    sleeping,
    stopping,
    transcribing,
    postprocessing,
    exited,
    unknown,
};

constexpr std::array<EnumCase<RecorderPhase>, 10> enumCases(RecorderPhase) {
    return {{{RecorderPhase::starting, "starting"},
             {RecorderPhase::recording, "recording"},
             {RecorderPhase::paused, "paused"},
             {RecorderPhase::waiting, "waiting"},
             {RecorderPhase::sleeping, "sleeping"},
             {RecorderPhase::stopping, "stopping"},
             {RecorderPhase::transcribing, "transcribing"},
             {RecorderPhase::postprocessing, "postprocessing"},
             {RecorderPhase::exited, "exited"},
             {RecorderPhase::unknown, "unknown"}}};
}

// Whether the meeting still counts as going on: false once capture has
// ended (transcribing, post-processing, exited); true otherwise, for an
// unknown phase too.
constexpr bool isMeetingActive(RecorderPhase phase) {
    return phase != RecorderPhase::transcribing && phase != RecorderPhase::postprocessing &&
           phase != RecorderPhase::exited;
}

// Preferred over the closed-enumeration reader: unknown strings read as `unknown`.
void fromJSON(const JSONReader& reader, RecorderPhase& out);

}  // namespace auren

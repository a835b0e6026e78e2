#pragma once

#include <array>

#include "AurenCore/JSON/ClosedEnum.hpp"

namespace auren {

// The phase of a recorder running for a session, as the app sees it; the
// meeting list's badges and the live meeting view read it
// (LiveMeetingPhasePolicy::of works it out).
enum class LiveMeetingPhase { starting, recording, paused, saving, saved, interrupted, failed };

constexpr std::array<EnumCase<LiveMeetingPhase>, 7> enumCases(LiveMeetingPhase) {
    return {{{LiveMeetingPhase::starting, "starting"},
             {LiveMeetingPhase::recording, "recording"},
             {LiveMeetingPhase::paused, "paused"},
             {LiveMeetingPhase::saving, "saving"},
             {LiveMeetingPhase::saved, "saved"},
             {LiveMeetingPhase::interrupted, "interrupted"},
             {LiveMeetingPhase::failed, "failed"}}};
}

// The recorder captures audio, or is about to: starting, recording, paused.
constexpr bool capturing(LiveMeetingPhase phase) {
    return phase == LiveMeetingPhase::starting || phase == LiveMeetingPhase::recording ||
           phase == LiveMeetingPhase::paused;
}

// The live transcript still shows its volatile (not yet final) text: while
// capturing and while saving.
constexpr bool includesVolatileText(LiveMeetingPhase phase) {
    return capturing(phase) || phase == LiveMeetingPhase::saving;
}

}  // namespace auren

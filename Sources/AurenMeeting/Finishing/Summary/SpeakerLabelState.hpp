#pragma once

#include <array>

#include "AurenCore/JSON/ClosedEnum.hpp"

namespace auren {

// How far speaker labelling of a session has got:
//   none         labelling never ran (no post-processing record, no head)
//   running      post-processing runs and someone is processing the session
//   labelled     a labelled run exists
//   notLabelled  post-processing ended without a labelling run
//   failed       post-processing failed
//   interrupted  the record says running but nobody processes the session
//   unreadable   the saved speaker state cannot be read consistently
enum class SpeakerLabelState { none, running, labelled, notLabelled, failed, interrupted, unreadable };

constexpr std::array<EnumCase<SpeakerLabelState>, 7> enumCases(SpeakerLabelState) {
    return {{{SpeakerLabelState::none, "none"},
             {SpeakerLabelState::running, "running"},
             {SpeakerLabelState::labelled, "labelled"},
             {SpeakerLabelState::notLabelled, "notLabelled"},
             {SpeakerLabelState::failed, "failed"},
             {SpeakerLabelState::interrupted, "interrupted"},
             {SpeakerLabelState::unreadable, "unreadable"}}};
}

}  // namespace auren

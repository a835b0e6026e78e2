#pragma once

#include <array>
#include <string>

#include "AurenCore/JSON/ClosedEnum.hpp"
#include "AurenMeeting/Live/Control/RecorderLiveness.hpp"

namespace auren {

// A session's state as the meeting list shows it (SessionCatalog::state):
// recording or processing while a recorder or job holds it, interrupted when
// its recorder ended without finishing, the manifest's final status, or
// damaged when the manifest cannot be read.
enum class SessionState {
    recording,
    processing,
    interrupted,
    complete,
    audioOnly,
    transcriptionIncomplete,
    incomplete,
    failed,
    recovered,
    damaged,
};

constexpr std::array<EnumCase<SessionState>, 10> enumCases(SessionState) {
    return {{{SessionState::recording, "recording"},
             {SessionState::processing, "processing"},
             {SessionState::interrupted, "interrupted"},
             {SessionState::complete, "complete"},
             {SessionState::audioOnly, "audioOnly"},
             {SessionState::transcriptionIncomplete, "transcriptionIncomplete"},
             {SessionState::incomplete, "incomplete"},
             {SessionState::failed, "failed"},
             {SessionState::recovered, "recovered"},
             {SessionState::damaged, "damaged"}}};
}

// Whether a meeting in `state` is finished: saved (complete, audio only,
// transcription incomplete) or recovered; not while it records, is
// processed, was interrupted, or ended incomplete, failed or damaged.
constexpr bool sessionStateIsFinished(SessionState state) {
    switch (state) {
        case SessionState::complete:
        case SessionState::audioOnly:
        case SessionState::transcriptionIncomplete:
        case SessionState::recovered:
            return true;
        case SessionState::recording:
        case SessionState::processing:
        case SessionState::interrupted:
        case SessionState::incomplete:
        case SessionState::failed:
        case SessionState::damaged:
            return false;
    }
    return false;
}

// The state of a session whose manifest has `manifestStatus` and whose
// recorder is `liveness`: "recording" and "processing" manifests by liveness
// (capturing: recording; processing or maintenance: processing; exited or
// dead: interrupted); any other status as the state of that name,
// "incomplete" when none is. The one rule the session catalog and the summary
// schedule both state a meeting by.
SessionState sessionStateOf(const std::string& manifestStatus, RecorderLiveness liveness);

// The state of a meeting in `state` once its current transcript is a final
// transcript, made from the whole of every saved track: audio only and
// transcription incomplete become complete, as the transcript now is; every
// other state stays.
constexpr SessionState stateWithFinalTranscript(SessionState state) {
    return state == SessionState::audioOnly || state == SessionState::transcriptionIncomplete ? SessionState::complete
                                                                                                : state;
}

}  // namespace auren

#pragma once

#include "AurenMeeting/Summary/SessionState.hpp"

namespace auren {

// Which meetings get a summary and when. For now which states count as a
// finished meeting.
namespace MeetingSummarySchedule {

// True for complete, audio only, transcription incomplete and recovered
// meetings; false while recording or processing and for interrupted,
// incomplete, failed and damaged ones.
constexpr bool isFinished(SessionState state) {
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

}  // namespace MeetingSummarySchedule

}  // namespace auren

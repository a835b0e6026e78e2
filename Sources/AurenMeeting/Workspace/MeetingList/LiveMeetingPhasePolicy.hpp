#pragma once

#include <optional>
#include <string>

#include "AurenMeeting/Workspace/Controller/MeetingState.hpp"
#include "AurenMeeting/Finishing/Summary/LiveMeetingPhase.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"

namespace auren {

// Which phase the live meeting view shows for a session. Pure.
namespace LiveMeetingPhasePolicy {

// From the followed meeting's state when that state is about `sessionID`
// (a failure only with its session id given); otherwise from the row's
// state, and `saved` without a row.
LiveMeetingPhase of(const std::string& sessionID, const MeetingState& state,
                    const std::optional<SessionSummary>& summary);

// The phase the view shows while the recorder reports `phase`.
LiveMeetingPhase ofRecorder(RecorderPhase phase);

// The phase a catalog row's state stands for.
LiveMeetingPhase ofSession(SessionState state);

}  // namespace LiveMeetingPhasePolicy

}  // namespace auren

#pragma once

#include <optional>
#include <string>

#include "AurenMeeting/Finishing/Summary/LiveMeetingPhase.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingRecordingControls.hpp"

namespace auren {

// What the header of the one-meeting view shows of a session: its name,
// the recorder's phase, a status detail and the recording's stop and pause
// controls (none unless the session is the meeting being recorded).
struct LiveMeetingHeader {
    std::string name;
    LiveMeetingPhase phase = LiveMeetingPhase::saved;
    std::string detail;
    MeetingRecordingControls controls = MeetingRecordingControls::none();

    // The header without an owner to ask: the list row's shown title (else
    // "Meeting"), saved, no detail, no controls.
    static LiveMeetingHeader withoutOwner(const std::optional<SessionSummary>& row) {
        return LiveMeetingHeader{row ? row->displayTitle() : std::string("Meeting"), LiveMeetingPhase::saved, {}, {}};
    }

    bool operator==(const LiveMeetingHeader&) const = default;
};

}  // namespace auren

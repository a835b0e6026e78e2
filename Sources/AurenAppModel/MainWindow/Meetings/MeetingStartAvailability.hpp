#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingState.hpp"

namespace auren {

// Whether the Meetings list's Start Recording… may start a meeting now and,
// when it may not because a meeting records, starts or is being saved, the
// one sentence that says which and how to end it (shown on the disabled
// button). One recording at a time: the followed meeting counts, and so
// does a listed one whose recorder captures or saves without the app
// following it (a recording of the murmel tool before the app takes it up).
// Pure.
struct MeetingStartAvailability {
    bool enabled = false;
    std::optional<std::string> reason;

    struct Facts {
        // The owner can start a recording at all.
        bool canStart = false;
        const MeetingState& meetingState;
        // The last catalog read.
        const std::vector<SessionSummary>& sessions;
    };

    static MeetingStartAvailability of(const Facts& facts);

    bool operator==(const MeetingStartAvailability&) const = default;
};

}  // namespace auren

#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingFollowUpDefaults.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"

namespace auren {

// What one automatic relabel check found in a listing of the sessions
// folder: the meeting to relabel, if any, and the attempts to keep. Pure.
struct AutoRelabelPlan {
    struct Request {
        // The whole listing, in list order.
        std::vector<SessionSummary> listed;
        // Sessions some operation uses or a review shows.
        std::set<std::string> excluded;
        RelabelAttempts attempts;
        bool modelsInstalled = false;
        bool meetingActive = false;
        // The policy's now, and the time the check began (the age limit of
        // the attempts kept).
        Date now{};
        Date checkedAt{};
    };

    // The first candidate of AutoRelabelPolicy among the listed meetings
    // that are not excluded; none: nothing is to be saved.
    std::optional<SessionSummary> meeting;
    // With a meeting: the attempts of listed meetings created at most seven
    // days before the check; else the attempts unchanged.
    RelabelAttempts attempts;

    static AutoRelabelPlan make(const Request& request);
};

}  // namespace auren

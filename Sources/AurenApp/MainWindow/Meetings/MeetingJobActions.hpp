#pragma once

#include <functional>
#include <optional>
#include <string>

#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"

namespace auren {

// What the Meetings list asks of the app's background jobs for one
// meeting: summarise it again, cancel a requested summary, run its final
// transcript now (true) or cancel it (false), whether a summary is
// requested, and why summaries cannot run now. Each is empty until the
// app's background jobs bind it; an empty one does nothing or answers no.
struct MeetingJobActions {
    std::function<void(const SessionSummary&)> onSummarize;
    std::function<void(const std::string& sessionID)> onCancelSummary;
    std::function<void(const SessionSummary&, bool run)> onDeepTranscription;
    std::function<bool(const std::string& sessionID)> summaryRequested;
    std::function<std::optional<std::string>()> summaryUnavailableReason;
};

}  // namespace auren

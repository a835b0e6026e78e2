/*
 * Decides where a meeting row leads and how rows are ordered, from the summary and the values
 * passed in. `target` and `menuItems` ignore their inputs and give one fixed answer, while
 * `finishedTarget` tells the cases apart through `canReview`. `ordered` groups the rows by
 * `isLive`.
 */
#include "AurenMeeting/Workspace/MeetingList/MeetingOpenPolicy.hpp"

#include <algorithm>

namespace auren {
namespace MeetingOpenPolicy {

bool canReview(const SessionSummary& summary, bool inUse) {
    return summary.runID.has_value() && !inUse && summary.state != SessionState::recording &&
           summary.state != SessionState::processing && summary.speakerState != SpeakerLabelState::running &&
           !summary.jobInProgress.has_value();
}

Target target(const SessionSummary& /*summary*/, const std::optional<std::string>& /*liveSessionID*/,
              bool /*inUse*/, bool /*hasExport*/) {
    return Target::live;
}

Target finishedTarget(const SessionSummary& summary, bool inUse, bool hasExport) {
    if (canReview(summary, inUse)) return Target::review;
    if (hasExport) return Target::transcript;
    return Target::none;
}

std::vector<MenuItem> menuItems(const SessionSummary& /*summary*/, const std::optional<std::string>& /*liveSessionID*/,
                                bool /*inUse*/, bool /*hasExport*/) {
    return {MenuItem{MenuItem::Action::open, "Open", true}};
}

std::optional<std::string> openTitle(Target target) {
    if (target == Target::none) return std::nullopt;
    return "Open";
}

bool isLive(const SessionSummary& summary, const std::optional<std::string>& liveSessionID) {
    // Either sign is enough, so more than one row can count as live; without a live session id the
    // state alone decides.
    return (liveSessionID && *liveSessionID == summary.id) || summary.state == SessionState::recording;
}

std::vector<SessionSummary> ordered(const std::vector<SessionSummary>& summaries,
                                    const std::optional<std::string>& liveSessionID) {
    std::vector<SessionSummary> result = summaries;
    // The partition has to be stable, or rows within a group could change places: A, B, C, D with
    // only C live becomes C, A, B, D.
    std::stable_partition(result.begin(), result.end(),
                          [&](const SessionSummary& row) { return isLive(row, liveSessionID); });
    return result;
}

bool keepsLiveView(const std::optional<std::string>& showing, const std::string& goingTo) {
    return showing && *showing == goingTo;
}

}  // namespace MeetingOpenPolicy
}  // namespace auren

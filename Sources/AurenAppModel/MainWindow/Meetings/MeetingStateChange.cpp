#include "AurenAppModel/MainWindow/Meetings/MeetingStateChange.hpp"

#include <optional>

#include "AurenMeeting/Workspace/MeetingList/LiveMeetingPhasePolicy.hpp"

namespace auren {

MeetingStateChange::Effect MeetingStateChange::of(const MeetingWorkState& work, const MeetingState& next) {
    MeetingWorkState after;
    after.meetingState = next;
    const auto oldID = work.liveSessionID();
    const auto newID = after.liveSessionID();
    if (oldID != newID) return Effect::readAgain;
    if (!newID) return Effect::headerOnly;
    // A followed meeting's state is about it, so its phase comes from the
    // state alone, never from its row.
    const bool samePhase = LiveMeetingPhasePolicy::of(*oldID, work.meetingState, std::nullopt) ==
                           LiveMeetingPhasePolicy::of(*newID, next, std::nullopt);
    return samePhase ? Effect::headerOnly : Effect::showRowsAgain;
}

}  // namespace auren

#pragma once

#include "AurenAppModel/MainWindow/Meetings/MeetingWorkState.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingState.hpp"

namespace auren {

// What the Meetings list does when the meeting controller's state is pushed
// in: it reads the catalog again when another meeting, or none, is followed
// now; it shows its rows again when the followed meeting's phase changed
// (started, paused, resumed, being saved); otherwise only its live header
// follows. Pure.
struct MeetingStateChange {
    enum class Effect { readAgain, showRowsAgain, headerOnly };

    // `work`: as it was before `next`.
    static Effect of(const MeetingWorkState& work, const MeetingState& next);
};

}  // namespace auren

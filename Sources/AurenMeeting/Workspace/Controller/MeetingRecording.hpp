#pragma once

#include "AurenMeeting/Workspace/Controller/MeetingState.hpp"

namespace auren {

// What the recording controls see of the meeting controller: its state and
// its reducer's two stop flags, and the three operations the controls send.
// MeetingController is one; tests give their own. Used on the main executor
// only.
class MeetingRecording {
public:
    virtual ~MeetingRecording() = default;

    virtual const MeetingState& state() const = 0;
    // The user asked to stop the followed meeting.
    virtual bool stopRequested() const = 0;
    // That stop was asked while the meeting was still starting.
    virtual bool stoppedWhileStarting() const = 0;

    virtual void confirmStop() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
};

}  // namespace auren

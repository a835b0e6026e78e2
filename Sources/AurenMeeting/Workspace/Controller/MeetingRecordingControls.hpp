#pragma once

#include <optional>
#include <string>

#include "AurenMeeting/Workspace/Controller/MeetingState.hpp"

namespace auren {

class MeetingRecording;

// The stop, pause and marker controls of a meeting being started or
// recorded, as every place that offers them (the status menu, the meeting
// list, the live view) renders them with its own titles. A pure value,
// derived afresh from the controller on every use.
struct MeetingRecordingControls {
    enum class Stop {
        cancelStart,  // the recorder is still starting; nothing is saved yet
        stopAndSave,  // a running recording is stopped and saved
    };
    enum class Pause { pause, resume };

    // The session the controls act on; none when there is nothing to control.
    std::optional<std::string> sessionID;
    std::optional<Stop> stop;
    bool stopEnabled = false;
    std::optional<Pause> pause;
    bool pauseEnabled = false;
    bool markerEnabled = false;

    // No session, no control, nothing enabled.
    static MeetingRecordingControls none() { return {}; }

    // The controls for `state` and the reducer's two stop flags:
    // - starting: cancelStart, enabled unless the stop came while starting;
    //   no pause, no marker;
    // - active: stopAndSave, enabled unless a stop was asked (never while
    //   the recorder is stopping), and a pause control for every phase:
    //   resume while paused; pause otherwise, enabled only while recording
    //   or waiting; markers while recording, waiting or paused and in the
    //   phases after capture (sleeping, transcribing, post-processing,
    //   exited, unknown), never while starting or stopping;
    // - finishing, failed, idle: none.
    static MeetingRecordingControls of(const MeetingState& state, bool stopRequested, bool stoppedWhileStarting);
    static MeetingRecordingControls of(const MeetingRecording& recording);

    bool operator==(const MeetingRecordingControls&) const = default;
};

}  // namespace auren

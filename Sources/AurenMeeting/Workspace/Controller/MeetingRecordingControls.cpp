/*
 * Maps a meeting state and two stop flags to the controls on offer. An active meeting begins with
 * a base set that the recorder's phase then adjusts. Nothing is kept between calls, so a result
 * holds only for the moment it was derived.
 */
#include "AurenMeeting/Workspace/Controller/MeetingRecordingControls.hpp"

#include "AurenMeeting/Workspace/Controller/MeetingRecording.hpp"

namespace auren {

MeetingRecordingControls MeetingRecordingControls::of(const MeetingState& state, bool stopRequested,
                                                      bool stoppedWhileStarting) {
    if (const auto* starting = state.as<MeetingState::Starting>()) {
        return MeetingRecordingControls{.sessionID = starting->sessionID,
                                        .stop = Stop::cancelStart,
                                        .stopEnabled = !stoppedWhileStarting};
    }
    const auto* active = state.as<MeetingState::Active>();
    if (active == nullptr) return none();
    // Pause and marker begin disabled; a phase below has to enable them.
    MeetingRecordingControls controls{.sessionID = active->sessionID,
                                      .stop = Stop::stopAndSave,
                                      .stopEnabled = !stopRequested,
                                      .pause = Pause::pause};
    switch (active->status.phase) {
        case RecorderPhase::starting:
            // Stop stays usable here, while pause is shown disabled.
            break;
        case RecorderPhase::recording:
        case RecorderPhase::waiting:
            controls.pauseEnabled = true;
            controls.markerEnabled = true;
            break;
        case RecorderPhase::paused:
            controls.pause = Pause::resume;
            controls.pauseEnabled = true;
            controls.markerEnabled = true;
            break;
        case RecorderPhase::stopping:
            // Disables stop even when `stopRequested` is false, since the phase comes from the
            // recorder's status and not from the flag.
            controls.stopEnabled = false;
            break;
        case RecorderPhase::sleeping:
        case RecorderPhase::transcribing:
        case RecorderPhase::postprocessing:
        case RecorderPhase::exited:
        case RecorderPhase::unknown:
            // The pause control stays visible but disabled, and stop still follows
            // `stopRequested`.
            controls.markerEnabled = true;
            break;
    }
    return controls;
}

MeetingRecordingControls MeetingRecordingControls::of(const MeetingRecording& recording) {
    return of(recording.state(), recording.stopRequested(), recording.stoppedWhileStarting());
}

}  // namespace auren

/*
 * Flattens a meeting state into the menu's fields by testing its cases in turn; a state that
 * matches none of them keeps the member defaults, which are the idle layout.
 */
#include "AurenMeeting/Workspace/Controller/MeetingMenuLayout.hpp"

namespace auren {

MeetingMenuLayout::MeetingMenuLayout(const MeetingState& state) {
    if (const auto* starting = state.as<MeetingState::Starting>()) {
        step = Step::starting;
        sessionID = starting->sessionID;
    } else if (const auto* finishing = state.as<MeetingState::Finishing>()) {
        step = Step::finishing;
        sessionID = finishing->sessionID;
    } else if (const auto* failed = state.as<MeetingState::Failed>()) {
        step = Step::failed;
        sessionID = failed->sessionID;
        message = failed->message;
    } else if (const auto* active = state.as<MeetingState::Active>()) {
        const RecorderStatus& status = active->status;
        step = Step::active;
        sessionID = active->sessionID;
        phase = status.phase;
        name = status.name;
        source = status.source;
        microphoneName = status.microphoneName;
        microphoneIsSystemDefault = status.microphoneIsSystemDefault;
        // Takes only the transcription state of each track and the text of each warning, so a
        // change in their other fields leaves two layouts equal.
        for (const auto& track : status.tracks) transcription.push_back(track.transcription);
        for (const auto& warning : status.warnings) warnings.push_back(warning.message);
    }
}

}  // namespace auren

/*
 * Decides by where the recorder runs: in process, `state` is ignored; with a child recorder,
 * `recordingHere` is.
 */
#include "AurenMeeting/Workspace/Controller/QuitReadiness.hpp"

namespace auren::QuitReadiness {

bool ready(const MeetingState& state, bool inProcess, bool recordingHere) {
    if (inProcess) return !recordingHere;
    return !state.is<MeetingState::Starting>() && !state.is<MeetingState::Active>();
}

}  // namespace auren::QuitReadiness

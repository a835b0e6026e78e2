#pragma once

#include "AurenMeeting/Workspace/Controller/MeetingState.hpp"

namespace auren {

// Whether the app may quit now as far as the followed meeting goes.
namespace QuitReadiness {

// With the recorder inside the app (`inProcess`): exactly when no recording
// runs in this process (`recordingHere` false), whatever the state. With a
// child recorder: in `finishing`, `failed` and `idle`, not in `starting` or
// `active`.
bool ready(const MeetingState& state, bool inProcess, bool recordingHere);

}  // namespace QuitReadiness

}  // namespace auren

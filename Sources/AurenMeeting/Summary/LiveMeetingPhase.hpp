#pragma once

namespace auren {

// The phase of a recorder running for a session, as the app sees it; the
// meeting list's badges read it.
enum class LiveMeetingPhase { starting, recording, paused, saving, saved, interrupted, failed };

}  // namespace auren

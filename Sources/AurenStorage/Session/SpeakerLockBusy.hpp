#pragma once

#include <exception>

namespace auren {

// A session's speaker lock stayed busy until the caller's time-out: another
// window or command is saving a change to the meeting. Kept apart from
// AurenError so that callers can offer to try again.
class SpeakerLockBusy : public std::exception {
public:
    static constexpr const char* description = "This meeting is saving a change; try again in a moment.";

    const char* what() const noexcept override { return description; }

    bool operator==(const SpeakerLockBusy&) const noexcept { return true; }
};

}  // namespace auren

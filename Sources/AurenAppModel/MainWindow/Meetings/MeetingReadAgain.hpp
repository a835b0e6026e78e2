#pragma once

#include <cstdint>
#include <vector>

#include "AurenAppModel/MainWindow/Meetings/MeetingWorkState.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"

namespace auren {

// When the Meetings list reads its catalog again by itself: once, a delay
// after a read ended or the work changed, while the section shows, no such
// read waits, and work may still change the list. The caller owns the timer.
// Pure.
struct MeetingReadAgain {
    static constexpr std::int64_t delayMilliseconds = 2000;

    struct Facts {
        // The section shows.
        bool onScreen = false;
        // A read again is already waiting for its delay.
        bool waiting = false;
        const MeetingWorkState& work;
        // The last catalog read.
        const std::vector<SessionSummary>& sessions;
    };

    // Whether to start the wait for one more read now.
    static bool due(const Facts& facts);
};

}  // namespace auren

#pragma once

#include <chrono>

#include "AurenCore/Concurrency/BootClock.hpp"

namespace auren {

// The meeting controller's cadences and its patience with the recorder, on
// the boot clock.
struct MeetingControllerTuning {
    // Between two turns of the polling task.
    BootClock::duration poll = std::chrono::seconds(1);
    // Least time between two searches for a live recorder while nothing is followed.
    BootClock::duration rescan = std::chrono::seconds(3);
    // Least time between two automatic relabel checks while idle.
    BootClock::duration relabel = std::chrono::seconds(30);
    // Longest wait for the answer to one control request.
    BootClock::duration ackTimeout = std::chrono::seconds(3);

    bool operator==(const MeetingControllerTuning&) const = default;
};

}  // namespace auren

#pragma once

#include <functional>

#include "AurenMeeting/Live/Recorder/SessionClock.hpp"

namespace auren {

// The live session clock. The capture's host-time origin is a time on the
// absolute host clock (CLOCK_MONOTONIC, which stops while the computer
// sleeps); the clock moves it onto the continuous one (CLOCK_BOOTTIME) with
// the offset between the two at the moment it is made, so session time keeps
// counting through sleep.
class ContinuousSessionClock final : public SessionClock {
public:
    // The two host clocks, in seconds.
    struct HostClocks {
        std::function<double()> continuousSeconds;  // counts through sleep
        std::function<double()> absoluteSeconds;   // stops while asleep; the capture's timeline
        static HostClocks live();
    };

    explicit ContinuousSessionClock(double hostTimeOrigin, HostClocks clocks = HostClocks::live());

    // The continuous-clock reading of session time 0.
    double origin() const noexcept { return origin_; }
    double now() const override;

private:
    HostClocks clocks_;
    double origin_;
};

}  // namespace auren

/*
 * Session time is the continuous clock minus an origin fixed once in the constructor, so later
 * reads need just one clock.
 */
#include "AurenMeeting/Live/Recorder/ContinuousSessionClock.hpp"

#include <time.h>

#include <chrono>

#include "AurenCore/Concurrency/BootClock.hpp"

namespace auren {

ContinuousSessionClock::HostClocks ContinuousSessionClock::HostClocks::live() {
    return HostClocks{
        [] { return std::chrono::duration<double>(BootClock::now().time_since_epoch()).count(); },
        [] {
            timespec ts{};
            clock_gettime(CLOCK_MONOTONIC, &ts);
            return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
        },
    };
}

ContinuousSessionClock::ContinuousSessionClock(double hostTimeOrigin, HostClocks clocks)
    : clocks_(std::move(clocks)) {
    const double continuous = clocks_.continuousSeconds();
    const double absolute = clocks_.absoluteSeconds();
    // With continuous 1000, absolute 700 and a host origin of 690, 10 seconds have passed, so the
    // origin is 990 and now() starts at 10. After a 60-second sleep it reads 60 more.
    origin_ = continuous - (absolute - hostTimeOrigin);
}

double ContinuousSessionClock::now() const {
    return clocks_.continuousSeconds() - origin_;
}

}  // namespace auren

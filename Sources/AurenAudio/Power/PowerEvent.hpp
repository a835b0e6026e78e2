#pragma once

#include <cstdint>

namespace auren {

// What the system told about its power: it is about to sleep (with the
// token that lets the sleep proceed once acknowledged), or it has woken.
struct PowerEvent {
    enum class Kind { willSleep, didWake };

    Kind kind = Kind::didWake;
    std::int64_t token = 0;  // the sleep's token; 0 for a wake

    static PowerEvent willSleep(std::int64_t token) { return PowerEvent{Kind::willSleep, token}; }
    static PowerEvent didWake() { return PowerEvent{Kind::didWake, 0}; }

    bool operator==(const PowerEvent&) const = default;
};

// A power event with how long ago it arrived, in seconds, measured when it
// was collected on a clock that keeps counting while the computer sleeps.
struct TimedPowerEvent {
    PowerEvent event;
    double secondsAgo = 0;

    TimedPowerEvent() = default;
    TimedPowerEvent(PowerEvent event, double secondsAgo) : event(event), secondsAgo(secondsAgo) {}

    bool operator==(const TimedPowerEvent&) const = default;
};

}  // namespace auren

#pragma once

#include <chrono>
#include <stop_token>

#include "AurenCore/Concurrency/BootClock.hpp"

namespace auren {

// Blocks the calling thread until `deadline` on the boot clock (which counts
// through system sleep), with no tolerance, or until `token` is stopped,
// whichever comes first. Returns true when the deadline was reached, false
// when the sleep was cut short by the token (also when it was stopped before
// the call). A deadline in the past returns true at once unless the token is
// already stopped.
bool sleepUntil(BootClock::time_point deadline, std::stop_token token);

// sleepUntil(now + duration); a duration of zero or less returns at once.
bool sleepFor(BootClock::duration duration, std::stop_token token);

}  // namespace auren

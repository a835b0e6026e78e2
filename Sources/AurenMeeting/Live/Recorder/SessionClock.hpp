#pragma once

namespace auren {

// "Now" in session seconds: the seconds since the host time that the
// recording's capture reports as the start of its timeline. Everything the
// recorder stamps while a meeting runs is on this clock. Callable from any
// thread.
class SessionClock {
public:
    virtual ~SessionClock() = default;
    virtual double now() const = 0;
};

}  // namespace auren

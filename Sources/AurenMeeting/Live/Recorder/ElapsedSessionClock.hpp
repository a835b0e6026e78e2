#pragma once

#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenMeeting/Live/Recorder/SessionClock.hpp"

namespace auren {

// A session clock counting from the moment it was made, on the clock that
// keeps counting through sleep; it ignores any capture origin. The clock of
// a recording whose dependencies bring no clock of their own.
class ElapsedSessionClock final : public SessionClock {
public:
    ElapsedSessionClock() : start_(BootClock::now()) {}

    BootClock::time_point start() const noexcept { return start_; }
    double now() const override { return std::chrono::duration<double>(BootClock::now() - start_).count(); }

private:
    BootClock::time_point start_;
};

}  // namespace auren

#pragma once

#include "AurenCore/Concurrency/LockedValue.hpp"
#include "AurenMeeting/Live/Recorder/SessionClock.hpp"

namespace auren {

// A session clock set by hand: the recorder's placeholder until its first
// capture has started, and the clock of tests. Shared by reference; readers
// on any thread see a whole value.
class ManualSessionClock final : public SessionClock {
public:
    explicit ManualSessionClock(double seconds = 0) : value_(seconds) {}

    double now() const override { return value_.value(); }
    void set(double seconds) {
        value_.withLock([&](double& value) { value = seconds; });
    }
    void advance(double seconds) {
        value_.withLock([&](double& value) { value += seconds; });
    }

private:
    LockedValue<double> value_;
};

}  // namespace auren

#pragma once

#include <functional>

#include "AurenCore/Concurrency/LockedValue.hpp"
#include "AurenCore/Concurrency/SignalWatcher.hpp"
#include "AurenMeeting/Control/RecorderStopSource.hpp"

namespace auren {

// The stop source of a recording run by the command-line tool.
//
// Making it ignores SIGPIPE for good (a write to a closed pipe then fails
// instead of ending the recorder) and hands SIGINT and SIGTERM to the shared
// SignalWatcher: from then on neither ends the process, and each one sets
// `shouldStop()` (the first decides; more change nothing).
//
// `restoreDefaultHandlers()` stops the watching and puts SIGINT and SIGTERM
// back to their default action, so that one more Ctrl-C ends the process at
// once; SIGPIPE stays ignored. It may be called any number of times.
// Destroying the controller stops the watching but leaves the dispositions
// as they are (the signals stay swallowed).
//
// One controller (or InterruptCancellation) is armed at a time: the signal
// handling is per process.
class SignalStopController final : public RecorderStopSource {
public:
    SignalStopController();

    bool shouldStop() const override { return requested_.value(); }
    void restoreDefaultHandlers() override;
    bool stopsOnSignal() const noexcept override { return true; }
    void setStopListener(std::function<void()> listener) override;

private:
    LockedValue<bool> requested_{false};
    LockedValue<std::function<void()>> listener_{std::function<void()>()};
    SignalWatcher watcher_;
};

}  // namespace auren

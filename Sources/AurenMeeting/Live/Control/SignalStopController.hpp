#pragma once

#include <functional>
#include <optional>
#include <string>

#include "AurenCore/Concurrency/LockedValue.hpp"
#include "AurenCore/Concurrency/SignalWatcher.hpp"
#include "AurenMeeting/Live/Control/RecorderStopSource.hpp"

namespace auren {

// The stop source of a recording run by the command-line tool.
//
// Making it ignores SIGPIPE for good (a write to a closed pipe then fails
// instead of ending the recorder) and hands SIGINT, SIGTERM and SIGHUP (a
// closed terminal) to the shared SignalWatcher: from then on none of them
// ends the process, and each one sets `shouldStop()` (the first decides and
// is kept as `stopSignal()`; more change nothing).
//
// `restoreDefaultHandlers()` makes the next signal end the process by its
// own default action, so that one more Ctrl-C ends the process at once; when
// an interrupt notice is set, `tell` prints it first. The signals get their
// default action before the notice is printed, so a notice that cannot be
// written at once never holds back a further signal. SIGPIPE stays ignored.
// It may be called any number of times. Destroying the controller stops the
// watching; signals that were restored keep their default action, the others
// stay swallowed.
//
// One controller (or InterruptCancellation) is armed at a time: the signal
// handling is per process.
class SignalStopController final : public RecorderStopSource {
public:
    // `tell` prints one line for the user (the interrupt notice); absent:
    // nothing is printed.
    explicit SignalStopController(std::function<void(const std::string&)> tell = {});
    ~SignalStopController() override;

    SignalStopController(const SignalStopController&) = delete;
    SignalStopController& operator=(const SignalStopController&) = delete;

    bool shouldStop() const override { return stopSignal().has_value(); }
    // The signal that asked for the stop; none before one did.
    std::optional<int> stopSignal() const { return requested_.value(); }
    void restoreDefaultHandlers() override;
    void setInterruptNotice(std::optional<std::string> line) override;
    bool stopsOnSignal() const noexcept override { return true; }
    void setStopListener(std::function<void()> listener) override;

private:
    // What a signal does once the handlers are restored.
    struct Ending {
        bool restored = false;
        std::optional<std::string> notice;
    };

    void handle(int signalNumber);

    const std::function<void(const std::string&)> tell_;
    LockedValue<std::optional<int>> requested_{std::nullopt};
    LockedValue<std::function<void()>> listener_{std::function<void()>()};
    LockedValue<Ending> ending_{Ending{}};
    SignalWatcher watcher_;
};

}  // namespace auren

#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "AurenCore/Recorder/ControlRequest.hpp"
#include "AurenMeeting/Live/Recorder/CaptureEnd.hpp"

namespace auren {

// One thing that happened around a running recorder, as its state machine
// is fed it. Every case carries its session time `at` in seconds.
struct RecorderInput {
    // The capture of an epoch started and records these tracks; `lidClosed`
    // tells whether the epoch leaves the built-in microphone out because the
    // lid is closed.
    struct CaptureStarted {
        int epoch = 0;
        std::vector<std::string> tracks;
        double at = 0;
        bool lidClosed = false;
        bool operator==(const CaptureStarted&) const = default;
    };
    // The first frame of the epoch arrived.
    struct CaptureRunning {
        int epoch = 0;
        double at = 0;
        bool operator==(const CaptureRunning&) const = default;
    };
    // The epoch's capture ended, or did not start.
    struct CaptureEnded {
        int epoch = 0;
        CaptureEnd end = CaptureEnd::requested();
        double at = 0;
        bool operator==(const CaptureEnded&) const = default;
    };
    // A control request arrived.
    struct Control {
        ControlRequest request;
        double at = 0;
        bool operator==(const Control&) const = default;
    };
    // The user interrupted the recorder.
    struct Signal {
        double at = 0;
        bool operator==(const Signal&) const = default;
    };
    // The recording reached its set duration.
    struct DurationElapsed {
        double at = 0;
        bool operator==(const DurationElapsed&) const = default;
    };
    // The system announced sleep.
    struct WillSleep {
        double at = 0;
        bool operator==(const WillSleep&) const = default;
    };
    // The system woke.
    struct DidWake {
        double at = 0;
        bool lidOpen = true;
        bool operator==(const DidWake&) const = default;
    };
    // The audio environment changed: "audioDevicesChanged", "screenUnlocked",
    // or a lid change (RecorderMachine::lidOpened, RecorderMachine::lidClosed).
    struct RetryNow {
        std::string reason;
        double at = 0;
        bool operator==(const RetryNow&) const = default;
    };
    // Once a second: the lid, the free bytes of the session's volume (none
    // when not measured) and each track's newest frame time.
    struct Tick {
        double at = 0;
        bool lidOpen = true;
        std::optional<std::int64_t> freeBytes;
        std::map<std::string, double> lastFrameAt;
        bool operator==(const Tick&) const = default;
    };

    using Case = std::variant<CaptureStarted, CaptureRunning, CaptureEnded, Control, Signal, DurationElapsed,
                              WillSleep, DidWake, RetryNow, Tick>;

    Case value;

    RecorderInput(CaptureStarted input) : value(std::move(input)) {}
    RecorderInput(CaptureRunning input) : value(input) {}
    RecorderInput(CaptureEnded input) : value(std::move(input)) {}
    RecorderInput(Control input) : value(std::move(input)) {}
    RecorderInput(Signal input) : value(input) {}
    RecorderInput(DurationElapsed input) : value(input) {}
    RecorderInput(WillSleep input) : value(input) {}
    RecorderInput(DidWake input) : value(input) {}
    RecorderInput(RetryNow input) : value(std::move(input)) {}
    RecorderInput(Tick input) : value(std::move(input)) {}

    bool operator==(const RecorderInput&) const = default;
};

}  // namespace auren

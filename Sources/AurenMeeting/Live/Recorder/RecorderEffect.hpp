#pragma once

#include <map>
#include <string>
#include <variant>

#include "AurenCore/Recorder/ControlAck.hpp"
#include "AurenCore/Recorder/RecorderWarning.hpp"
#include "AurenCore/Recorder/RecorderWarningCode.hpp"
#include "AurenCore/Recorder/StopReason.hpp"
#include "AurenCore/Session/GapReason.hpp"

namespace auren {

// One thing the recorder's state machine asks the recorder to do. The
// recorder carries a batch out in order before it handles the next input.
struct RecorderEffect {
    // Stop the current capture, marking a gap with this reason.
    struct StopCapture {
        GapReason reason;
        bool operator==(const StopCapture&) const = default;
    };
    // Start the capture of this epoch; how that went is the next input.
    struct StartCapture {
        int epoch = 0;
        bool operator==(const StartCapture&) const = default;
    };
    // Append an event to the session's journal; every detail is text.
    struct RecordEvent {
        std::string kind;
        std::map<std::string, std::string> details;
        bool operator==(const RecordEvent&) const = default;
    };
    // Answer a control request (the recorder stamps the real time).
    struct Acknowledge {
        ControlAck ack;
        bool operator==(const Acknowledge&) const = default;
    };
    // Show or update a warning (the recorder stamps the real time).
    struct Warn {
        RecorderWarning warning;
        bool operator==(const Warn&) const = default;
    };
    // Remove every warning with this code.
    struct ClearWarning {
        RecorderWarningCode code;
        bool operator==(const ClearWarning&) const = default;
    };
    // Take (true) or release (false) the idle-sleep assertion.
    struct HoldPowerAssertion {
        bool hold = false;
        bool operator==(const HoldPowerAssertion&) const = default;
    };
    // The recording must stop for this reason; the run loop ends.
    struct Finish {
        StopReason reason;
        bool operator==(const Finish&) const = default;
    };
    // Answer the pending sleep notices so that the system may sleep.
    struct AllowSleep {
        bool operator==(const AllowSleep&) const = default;
    };

    using Case = std::variant<StopCapture, StartCapture, RecordEvent, Acknowledge, Warn, ClearWarning,
                              HoldPowerAssertion, Finish, AllowSleep>;

    Case value;

    RecorderEffect(StopCapture effect) : value(std::move(effect)) {}
    RecorderEffect(StartCapture effect) : value(effect) {}
    RecorderEffect(RecordEvent effect) : value(std::move(effect)) {}
    RecorderEffect(Acknowledge effect) : value(std::move(effect)) {}
    RecorderEffect(Warn effect) : value(std::move(effect)) {}
    RecorderEffect(ClearWarning effect) : value(std::move(effect)) {}
    RecorderEffect(HoldPowerAssertion effect) : value(effect) {}
    RecorderEffect(Finish effect) : value(std::move(effect)) {}
    RecorderEffect(AllowSleep effect) : value(effect) {}

    template <class Case>
    bool is() const noexcept {
        return std::holds_alternative<Case>(value);
    }

    bool operator==(const RecorderEffect&) const = default;
};

}  // namespace auren

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Recorder/RecorderStatus.hpp"
#include "AurenMeeting/Live/Control/RecorderLiveness.hpp"
#include "AurenMeeting/Live/Launch/MeetingStartSettings.hpp"

namespace auren {

// What happened to the followed meeting: the user's actions, the launch's
// outcome, a look at status.json, the child's exit and timer ticks. Every
// time the reducer needs comes inside the event.
struct MeetingEvent {
    // The user starts a meeting; the controller has made the session ID.
    struct StartRequested {
        MeetingStartSettings settings;
        std::string sessionID;
        Date at{};
        bool operator==(const StartRequested&) const = default;
    };
    // The recorder's launch succeeded.
    struct Launched {
        std::optional<std::int32_t> pid;
        Date at{};
        bool operator==(const Launched&) const = default;
    };
    // The launch failed; `message` is shown unchanged.
    struct LaunchFailed {
        std::string message;
        bool operator==(const LaunchFailed&) const = default;
    };
    // The controller looked at the session's status.json (none when it could
    // not be read) and judged the recorder's liveness.
    struct StatusRead {
        std::optional<RecorderStatus> status;
        RecorderLiveness liveness = RecorderLiveness::dead;
        Date at{};
        bool operator==(const StatusRead&) const = default;
    };
    // The child recorder exited; `logTail` is the end of its log.
    struct ChildExited {
        std::int32_t code = 0;
        std::optional<std::string> logTail;
        Date at{};
        bool operator==(const ChildExited&) const = default;
    };
    // The controller's timer.
    struct Tick {
        Date at{};
        bool operator==(const Tick&) const = default;
    };
    struct MarkerRequested {
        std::optional<std::string> label;
        bool operator==(const MarkerRequested&) const = default;
    };
    // At app start a recorder of this session was found still writing its status.
    struct Reattached {
        std::string sessionID;
        RecorderStatus status;
        bool operator==(const Reattached&) const = default;
    };
    // The review window of a session was opened.
    struct ReviewOpened {
        std::string sessionID;
        bool operator==(const ReviewOpened&) const = default;
    };
    struct StopConfirmed {
        bool operator==(const StopConfirmed&) const = default;
    };
    struct PauseRequested {
        bool operator==(const PauseRequested&) const = default;
    };
    struct ResumeRequested {
        bool operator==(const ResumeRequested&) const = default;
    };
    struct DismissFailure {
        bool operator==(const DismissFailure&) const = default;
    };

    using Case = std::variant<StartRequested, Launched, LaunchFailed, StatusRead, ChildExited, Tick, MarkerRequested,
                              Reattached, ReviewOpened, StopConfirmed, PauseRequested, ResumeRequested,
                              DismissFailure>;

    Case value;

    MeetingEvent(StartRequested event) : value(std::move(event)) {}
    MeetingEvent(Launched event) : value(event) {}
    MeetingEvent(LaunchFailed event) : value(std::move(event)) {}
    MeetingEvent(StatusRead event) : value(std::move(event)) {}
    MeetingEvent(ChildExited event) : value(std::move(event)) {}
    MeetingEvent(Tick event) : value(event) {}
    MeetingEvent(MarkerRequested event) : value(std::move(event)) {}
    MeetingEvent(Reattached event) : value(std::move(event)) {}
    MeetingEvent(ReviewOpened event) : value(std::move(event)) {}
    MeetingEvent(StopConfirmed event) : value(event) {}
    MeetingEvent(PauseRequested event) : value(event) {}
    MeetingEvent(ResumeRequested event) : value(event) {}
    MeetingEvent(DismissFailure event) : value(event) {}

    template <class Case>
    bool is() const noexcept {
        return std::holds_alternative<Case>(value);
    }

    bool operator==(const MeetingEvent&) const = default;
};

}  // namespace auren

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Recorder/RecorderStatus.hpp"

namespace auren {

// The app's view of the one meeting it follows (MeetingReducer keeps it).
struct MeetingState {
    // A recorder was asked to start for this session at `since`; `pid` is
    // filled in once the launch reports it.
    struct Starting {
        std::string sessionID;
        Date since{};
        std::optional<std::int32_t> pid;
        bool operator==(const Starting&) const = default;
    };
    // The recorder runs; `status` is the last fresh status it wrote.
    struct Active {
        std::string sessionID;
        RecorderStatus status;
        bool operator==(const Active&) const = default;
    };
    // Capture is over; the recorder transcribes or post-processes the meeting.
    struct Finishing {
        std::string sessionID;
        std::optional<RecorderStatus> status;
        bool operator==(const Finishing&) const = default;
    };
    // The meeting failed to start or stopped abnormally; `message` is shown.
    // Without a session ID no status read changes it.
    struct Failed {
        std::optional<std::string> sessionID;
        std::string message;
        bool operator==(const Failed&) const = default;
    };
    // No meeting is followed.
    struct Idle {
        bool operator==(const Idle&) const = default;
    };

    using Case = std::variant<Idle, Starting, Active, Finishing, Failed>;

    Case value;

    MeetingState() = default;
    MeetingState(Idle state) : value(state) {}
    MeetingState(Starting state) : value(std::move(state)) {}
    MeetingState(Active state) : value(std::move(state)) {}
    MeetingState(Finishing state) : value(std::move(state)) {}
    MeetingState(Failed state) : value(std::move(state)) {}

    template <class Case>
    bool is() const noexcept {
        return std::holds_alternative<Case>(value);
    }
    template <class Case>
    const Case* as() const noexcept {
        return std::get_if<Case>(&value);
    }

    // The session of `starting`, `active` and `finishing`, the optional one
    // of `failed`; none when idle.
    std::optional<std::string> sessionID() const;

    bool operator==(const MeetingState&) const = default;
};

}  // namespace auren

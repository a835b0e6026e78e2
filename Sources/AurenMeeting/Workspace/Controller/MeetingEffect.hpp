#pragma once

#include <optional>
#include <string>
#include <variant>

#include "AurenCore/Recorder/ControlCommand.hpp"
#include "AurenMeeting/Live/Launch/MeetingStartSettings.hpp"

namespace auren {

// One thing the meeting reducer asks its owner to do. A reduction returns at
// most two, run in order before the next event.
struct MeetingEffect {
    // Start a recorder for this session, then report `launched` or `launchFailed`.
    struct Launch {
        MeetingStartSettings settings;
        std::string sessionID;
        bool operator==(const Launch&) const = default;
    };
    // Deliver this control request to the session's recorder.
    struct Send {
        ControlCommand command = ControlCommand::stop;
        std::optional<std::string> label;
        std::string sessionID;
        bool operator==(const Send&) const = default;
    };
    // End the child recorder started for this session.
    struct TerminateChild {
        std::string sessionID;
        bool operator==(const TerminateChild&) const = default;
    };
    // Show the text to the user.
    struct Announce {
        std::string text;
        bool operator==(const Announce&) const = default;
    };
    // The meeting ended; `speakersReady` when speaker labels exist.
    struct Finished {
        std::string sessionID;
        std::string summary;
        bool speakersReady = false;
        bool operator==(const Finished&) const = default;
    };
    // The user may be offered to name this meeting's speakers. The
    // controller makes its own offers; this one is not acted on.
    struct OfferNaming {
        std::string sessionID;
        std::string name;
        bool operator==(const OfferNaming&) const = default;
    };
    // Withdraw any naming offer standing for this session.
    struct ClearNamingOffer {
        std::string sessionID;
        bool operator==(const ClearNamingOffer&) const = default;
    };

    using Case = std::variant<Launch, Send, TerminateChild, Announce, Finished, OfferNaming, ClearNamingOffer>;

    Case value;

    MeetingEffect(Launch effect) : value(std::move(effect)) {}
    MeetingEffect(Send effect) : value(std::move(effect)) {}
    MeetingEffect(TerminateChild effect) : value(std::move(effect)) {}
    MeetingEffect(Announce effect) : value(std::move(effect)) {}
    MeetingEffect(Finished effect) : value(std::move(effect)) {}
    MeetingEffect(OfferNaming effect) : value(std::move(effect)) {}
    MeetingEffect(ClearNamingOffer effect) : value(std::move(effect)) {}

    template <class Case>
    bool is() const noexcept {
        return std::holds_alternative<Case>(value);
    }

    bool operator==(const MeetingEffect&) const = default;
};

}  // namespace auren

#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AurenMeeting/Workspace/Controller/MeetingRecordingCommand.hpp"

namespace auren {

class MeetingRecording;

// The one way the recording controls' commands reach the meeting
// controller: each is checked against controls derived afresh, and stopping
// a running recording asks the user first.
namespace MeetingRecordingCommands {

// What the user is asked before a running recording is stopped.
struct StopQuestion {
    std::string title;
    std::string message;
    bool operator==(const StopQuestion&) const = default;
};

inline constexpr const char* stopMessage =
    "Murmel then labels speakers, which takes about 2 minutes for a 3-hour meeting, or about 5 when it also "
    "detects languages. Keep the lid open until it finishes; the next meeting can start once it has.";

// "Stop and save “<name>”?" with the name in its display form.
StopQuestion stopQuestion(const std::string& meetingName);

// The user's answer (true: stop and save); called on the main executor, now
// or later. Only the first call counts.
using Reply = std::function<void(bool confirmed)>;
// Puts the question to the user; called at once, within `perform`.
using Confirm = std::function<void(const StopQuestion& question, Reply reply)>;

// Checks `command` against the controls of `recording` now and carries it
// out: pause and resume when that control is offered and enabled; a stop of
// a meeting still starting at once; a stop of a running recording through
// `confirm`, whose reply stops it only if the controls still name the same
// session and still offer an enabled stopAndSave (the reply holds the
// recording weakly). `sessionID`, when given, is the session the control was
// shown for; another one makes the command void. True when a call was made
// or the question put; false when the command did not apply and nothing
// happened.
bool perform(MeetingRecordingCommand command, const std::shared_ptr<MeetingRecording>& recording,
             const std::optional<std::string>& sessionID, const Confirm& confirm);

}  // namespace MeetingRecordingCommands

}  // namespace auren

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

// What the speaker-label models allow once the recording stops, from their
// last known state: "verified" labels the speakers, "notInstalled" and
// "damaged" label each audio source as one speaker, anything else (not
// checked yet, the check failed) is not known.
enum class SpeakerLabelling { labelled, notInstalled, damaged, unknown };
SpeakerLabelling speakerLabelling(const std::optional<std::string>& speakerModels);

inline constexpr const char* stopMessage =
    "Murmel then labels speakers, which takes about 2 minutes for a 3-hour meeting, or about 5 when it also "
    "detects languages. Keep the lid open until it finishes; the next meeting can start once it has.";
inline constexpr const char* stopMessageWithoutModels =
    "The speaker models are not installed, so Murmel labels each audio source as one speaker instead of telling "
    "voices apart (Settings \u203A Speaker labels installs them). Keep the lid open until it finishes; the next "
    "meeting can start once it has.";
inline constexpr const char* stopMessageWithDamagedModels =
    "The speaker models are damaged, so Murmel labels each audio source as one speaker instead of telling voices "
    "apart (Settings \u203A Speaker labels installs them again). Keep the lid open until it finishes; the next "
    "meeting can start once it has.";
inline constexpr const char* stopMessageModelsUnknown =
    "Murmel then saves the transcript and labels speakers if the speaker models are installed, which takes about "
    "2 minutes for a 3-hour meeting. Keep the lid open until it finishes; the next meeting can start once it has.";

// What follows the stop, worded for what the speaker models allow.
const char* stopMessageFor(SpeakerLabelling labelling);

// "Stop and save “<name>”?" with the name in its display form, and the
// message for what the speaker models allow.
StopQuestion stopQuestion(const std::string& meetingName, SpeakerLabelling labelling);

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
// shown for; another one makes the command void. `labelling` words the stop
// question. True when a call was made or the question put; false when the
// command did not apply and nothing happened.
bool perform(MeetingRecordingCommand command, const std::shared_ptr<MeetingRecording>& recording,
             const std::optional<std::string>& sessionID, const Confirm& confirm, SpeakerLabelling labelling);

}  // namespace MeetingRecordingCommands

}  // namespace auren

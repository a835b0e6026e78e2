#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "AurenCore/Recorder/ControlCommand.hpp"
#include "AurenCore/Recorder/ControlRequest.hpp"

// What murmel record stop, pause, resume and marker do: find the session
// folder, make sure a recorder is behind it, send the request (sender "cli")
// and wait up to 3 s for the recorder's answer in status.json, then print the
// outcome (one line) or throw it.
namespace auren::RecorderControl {

inline constexpr std::chrono::seconds answerWait{3};
inline constexpr const char* sender = "cli";

// Sends `command` to the recorder of `sessionID` (a UUID in any case) in
// `directory` (default: the sessions folder). Throws a ValidationError for a
// session ID that is no UUID, an AurenError for a missing session, a dead or
// exited recorder (but `stop` of an exited one just says so), a refused
// request or a rejection; ExitCode(1) after "Recorder did not respond within
// 3 s; the request stays queued." (the request is left in the inbox).
void send(ControlCommand command, const std::optional<std::string>& label, const std::string& sessionID,
          const std::optional<std::string>& directory, bool noWait);

// The line for an applied request: "Stopping <name>. The recorder is saving
// audio and text.", "Paused <name>.", "Resumed <name>.", or "Marker added at
// <hh:mm:ss>." (the time of the journal's latest marker event of this
// request; "Marker added." without one).
std::string appliedText(ControlCommand command, const ControlRequest& request, const std::filesystem::path& session);

// When status.json shows the recorder exited: for `stop` prints "The
// recorder has already exited (<reason>)." and returns true; for the others
// throws it (unavailable). False when it has not exited.
bool reportExited(ControlCommand command, const std::filesystem::path& session);

// A recorder's message as the end of a sentence: trimmed, its first
// character lower-cased, a final period added unless there is one.
std::string sentence(const std::string& message);

// Seconds as "hh:mm:ss" (hours not wrapped; not finite counts as 0).
std::string timestamp(double seconds);

}  // namespace auren::RecorderControl

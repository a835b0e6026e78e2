#pragma once

#include <filesystem>
#include <optional>

#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Recorder/StopReason.hpp"
#include "AurenMeeting/Live/Recording/RecordingDependencies.hpp"
#include "AurenMeeting/Live/Recording/RecordingOptions.hpp"
#include "AurenMeeting/Live/Recording/RecordingOutcome.hpp"

namespace auren {

// The entry of one meeting recording: validates the options, plans the
// first capture epoch, checks the free space, creates the session folder,
// builds the recorder and lets it record, stop, transcribe and post-process.
// Nothing touches the disk before the options are valid, a plan exists and
// the free space allows a start. Runs as a task on the recorder's executor.
namespace RecordingWorkflow {

Task<RecordingOutcome> run(RecordingOptions options, RecordingDependencies dependencies);

// The options with their language list, session id and vocabulary
// normalized; throws invalidInput with the sentence of the first problem.
RecordingOptions validated(RecordingOptions options);

// The stop reason journaled by a finished session: the "reason" of its last
// captureStopped event; none when the journal cannot be read, has no such
// event, or that event has no reason. The journal is read through `env`.
std::optional<StopReason> recordedStopReason(const std::filesystem::path& session, const SystemEnv& env);

// Refuses a start without room for four hours (unavailable, nothing made);
// warns through the reporter without room for eight; a measurement that
// fails is logged and the start goes on.
void checkDisk(const RecordingOptions& options, const RecordingDependencies& dependencies);

}  // namespace RecordingWorkflow

}  // namespace auren

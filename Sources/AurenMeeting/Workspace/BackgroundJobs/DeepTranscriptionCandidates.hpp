#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionSchedule.hpp"

namespace auren {

struct SystemEnv;

// The meetings the app considers for a final transcript, as the schedule's
// candidates: read from the sessions folder, one meeting at a time, on the
// caller's (worker) thread. Never throws: a meeting whose files cannot be
// read is a candidate that is not finished or has no final transcript to
// make.
namespace DeepTranscriptionCandidates {

// The candidate of one catalog row: finished with its audio kept, its
// languages allowing a final transcript (the language refusal of `session
// deep-transcribe`, only asked of a finished meeting), and whether its
// current transcript already comes from Whisper. Read through `env`.
DeepTranscriptionSchedule::Candidate of(const SessionSummary& row, const SystemEnv& env);

// Every meeting under `root` as a candidate, oldest first (equal times in
// the catalog's order).
std::vector<DeepTranscriptionSchedule::Candidate> list(const std::filesystem::path& root, Date now,
                                                       const SystemEnv& env);

// The candidate of the meeting `sessionID` under `root`.
DeepTranscriptionSchedule::Candidate one(const std::filesystem::path& root, const std::string& sessionID, Date now,
                                         const SystemEnv& env);

// The catalog rows of the meetings under `root`: all of them without
// `only`, else those of `only` whose folders are there.
std::vector<SessionSummary> rows(const std::filesystem::path& root, const std::optional<std::set<std::string>>& only,
                                 Date now, const SystemEnv& env);

}  // namespace DeepTranscriptionCandidates

}  // namespace auren

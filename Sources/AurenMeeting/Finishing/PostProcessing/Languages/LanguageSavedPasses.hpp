#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageStageRecords.hpp"
#include "AurenStorage/Session/ArchiveEvent.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"

// Finished language passes kept for later runs: each is a transcript
// revision transcripts/<id>.json beside the current transcript, which stays
// current, announced by a "languagePass" journal event.
namespace auren::LanguageStage {

// The details of a pass's "languagePass" event: "transcriptID", "language"
// (the pass's locale), "tracks" (joined with ",") and "seconds" (the saved
// audio of those tracks, "1800.0" for 1800 s).
std::map<std::string, std::string> passDetails(const Transcript& pass, const std::vector<std::string>& tracks,
                                               const SessionManifest& manifest);

// Saves `pass` and journals it, in a maintenance writer of the request's
// session under its lease (which must be set), working in its environment.
// Throws what the archive throws; CancellationError when `stop` is requested
// before the writing starts.
void savePass(const Transcript& pass, const std::vector<std::string>& tracks, const Request& request,
              std::stop_token stop = {});

// The newest saved pass in `language` (a canonical identifier) journaled
// after the session's last recovery that still fits: its transcript reads,
// is in that language, is no merged transcript, has the manifest's backend
// and, when `expectsWords`, has words. None when no event leads to one;
// never throws. Read through the file layer of `env`.
std::optional<Transcript> savedPass(const std::string& language, const std::vector<ArchiveEvent>& events,
                                    const std::filesystem::path& session, const SessionManifest& manifest,
                                    bool expectsWords, const SystemEnv& env);

}  // namespace auren::LanguageStage

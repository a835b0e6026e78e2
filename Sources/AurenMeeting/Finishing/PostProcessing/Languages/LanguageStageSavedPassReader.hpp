#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenStorage/Session/ArchiveEvent.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"

// The saved passes of a run's target languages found again side by side, each
// made ready for the merge as soon as it is read.
namespace auren::LanguageStage {

// What `savedPass` finds for each of `languages` (canonical identifiers) with
// `events`, `session`, `manifest` and `expectsWords`, its segments
// attributed to the session's tracks (`attributed` with `sessionTracks` of
// the manifest); languages without a pass have no entry. One language is
// read on the calling thread and every other on a thread of its own, all
// joined before this returns. A pass that cannot be read has no entry; only
// what fails besides (out of memory) is thrown. Read through the file layer
// of `env`.
std::map<std::string, Transcript> findSavedPasses(const std::vector<std::string>& languages,
                                                  const std::vector<ArchiveEvent>& events,
                                                  const std::filesystem::path& session,
                                                  const SessionManifest& manifest, bool expectsWords,
                                                  const SystemEnv& env);

}  // namespace auren::LanguageStage

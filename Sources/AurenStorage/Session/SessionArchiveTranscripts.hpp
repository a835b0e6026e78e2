#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Transcript/Transcript.hpp"

namespace auren {

// Where a session's current transcript is: the pointer
// "transcripts/current.json", or for an older session the newest revision.
// Saving revisions is the writer's (SessionArchive::saveTranscript). Also
// reachable as SessionArchive::<name>.
struct SessionArchiveTranscripts {
    // The current revision's ID; nothing when the session has no transcript.
    // Never names a revision file that is absent. Takes no lock. Read
    // through the file steps of `env`.
    static std::optional<std::string> currentTranscriptID(const std::filesystem::path& folder, const SystemEnv& env);
    // The newest revision of a session without a pointer (by createdAt, then
    // ID), read through the file steps of `env`.
    static std::optional<std::string> legacyCurrentTranscriptID(const std::filesystem::path& folder,
                                                                const SystemEnv& env);
    // The plain-text and Markdown exports of the legacy layout, keyed "txt" and "md".
    static std::map<std::string, std::string> legacyExports(const Transcript& transcript, const std::string& name);
};

}  // namespace auren

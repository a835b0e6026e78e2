#pragma once

// Checks and folder handling shared by the speaker store's source files.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"

namespace auren::SessionSpeakerStore::support {

// "Invalid <what>: use letters, digits, '-' or '_'." unless `value` is a token.
void requireToken(const std::string& value, const std::string& what);
// "<what> has schema version <v>; this version of Murmel writes version 1."
void requireWritableSchema(std::int64_t version, const std::string& what);
// "<what> belongs to another session." unless the manifest's ID is `sessionID`.
void requireSameSession(const std::string& sessionID, const std::filesystem::path& session, const std::string& what,
                        const SystemEnv& env);
// Opens the session folder and closes it again: proves that it exists.
void proveSessionExists(const std::filesystem::path& session, const SystemEnv& env);
// Makes sure `folder`, which lies beneath `session`, exists; with
// `excludingFromBackup` the folder is marked as excluded from backups, after
// `beforeExclusion` (when set) is called with its path.
void ensureFolder(const std::filesystem::path& session, const std::filesystem::path& folder, bool excludingFromBackup,
                  const SystemEnv& env,
                  const std::function<void(const std::filesystem::path& folder)>& beforeExclusion = {});
// Removes `components` beneath the session folder; true when something was there.
bool removeBeneath(const std::filesystem::path& session, const std::vector<std::string>& components,
                   const SystemEnv& env);

}  // namespace auren::SessionSpeakerStore::support

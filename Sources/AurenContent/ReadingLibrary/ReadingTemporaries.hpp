#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenContent/ReadingLibrary/ReadingOutputOwnership.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// The hidden files a reading's runs leave beside its output and in its
// cache folder, recognised by their exact names and removed only when they
// are regular files of this user that belong to a run other than the
// current one. `key` is a reading's short key: the first 16 characters of
// its directory lock key.
namespace ReadingTemporaries {

// The file an interrupted publication set aside: the output's own name in
// ".auren-delete-<key>.publish" beside it. Touches nothing.
std::string publicationAside(const std::string& output, std::string_view key);

// Clears the publication aside before the output is written again: this
// reading's partly written file there is removed, any other file stays and
// stops the run (AurenError::io "<aside> was left by an earlier try to save
// this reading, and it is not the reading's partly written file. Move it
// away or remove it in the file manager, then try again."), and the empty
// folder is removed ("<folder>, left by an earlier try to save this
// reading, could not be removed: <reason>. Remove it in the file manager,
// then try again."). Existence and evidence errors are passed on.
void recoverPublicationAside(const SystemEnv& env, const std::string& output, std::string_view key,
                             const ReadingLibrary::Evidence& evidence);

// Removes the join files of this key's other runs in the output folder
// (".auren-join-<key>-<run>.m4a", with or without a second UUID, and the
// same inside a ".auren-delete-" folder, then that folder). Never fails:
// none when all went well, else the problems as sentences joined by spaces
// ("<folder> could not be looked into: <reason>." and the like). A missing
// folder or file is no problem.
std::optional<std::string> sweepJoins(const SystemEnv& env, const std::string& outputFolder, std::string_view key,
                                      const UUID& currentRun);

// sweepJoins, then the temporary manifests of the cache folder and the
// temporary and set-aside part files of its parts folder, of any run. Never
// fails.
void sweep(const SystemEnv& env, const std::string& workDirectory, const std::string& outputFolder,
           std::string_view key, const UUID& currentRun);

// The run a join file's name carries: `start`, a UUID (or two, joined by a
// hyphen; the first is the run) and `end`.
std::optional<UUID> joinRun(std::string_view name, std::string_view start, std::string_view end);

// Unlinks the regular file of this user at `path` (no link followed); any
// other entry is left alone. A problem is added as a sentence to
// `problems`; a missing file is none.
void unlinkOwn(const SystemEnv& env, const std::string& path, std::vector<std::string>& problems);

}  // namespace ReadingTemporaries

}  // namespace auren

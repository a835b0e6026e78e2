#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONDecodingError.hpp"
#include "AurenStorage/Files/FileIdentity.hpp"
#include "AurenStorage/Files/FolderChain.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren::AtomicFile {

// Checked reading (regular files only, reached without following links, up to
// a size cap) and verified removal through a private folder beside the file.

// A stranded removal folder is one last modified longer ago than this (seconds).
inline constexpr double strandedRemovalGrace = 300;

// The bytes of the regular file at `url`, reached without following a link,
// if it holds at most `maxBytes` bytes; nothing when it or its parent folder
// does not exist.
std::optional<std::string> readIfPresent(const std::filesystem::path& url, std::int64_t maxBytes,
                                         const SystemEnv& env);

// The same for the file `name` directly inside the open `folder` (which stays
// the caller's).
std::optional<std::string> readIfPresent(int folder, const std::string& name, std::int64_t maxBytes,
                                         const SystemEnv& env);

// The phrase that says where a decoding fault lies: "chunks.2: expected a
// string", "id: missing", "top level: ...".
std::string describe(const JSONDecodingError& error);

// "<name> is damaged or was not written by Murmel (<phrase>)." for the
// decoding fault `error`; without the phrase when `error` is null.
AurenError damaged(const std::string& name, const JSONDecodingError* error);

// Decodes `T` from `data`; a failure is "<name> is damaged or was not written
// by Murmel (<phrase>)." (or without the phrase for a fault other than the
// shape of the JSON).
template <class T>
T decode(std::string_view data, const std::string& name) {
    try {
        return AurenJSON::decode<T>(data);
    } catch (const JSONDecodingError& error) {
        throw damaged(name, &error);
    } catch (const std::exception&) {
        throw damaged(name, nullptr);
    }
}

// Reads and decodes the file at `url`; a missing file is "<name> does not exist.".
template <class T>
T readJSON(const std::filesystem::path& url, std::int64_t maxBytes, const SystemEnv& env) {
    auto bytes = readIfPresent(url, maxBytes, env);
    if (!bytes) throw AurenError::invalidInput(displayName(url) + " does not exist.");
    return decode<T>(*bytes, displayName(url));
}

// An open descriptor on the regular file at `url` (read from its start);
// nothing when it or its parent does not exist.
std::optional<UniqueFD> openForReading(const std::filesystem::path& url, const SystemEnv& env);
// The same for the entry `name` of the open `folder` (not following a link).
std::optional<UniqueFD> openForReading(int folder, const std::string& name);

// Reads the file like readIfPresent, then removes it by verified removal,
// whether or not the read succeeded.
std::optional<std::string> readAndRemove(const std::filesystem::path& url, std::int64_t maxBytes,
                                         const SystemEnv& env);

// Reads the file like readIfPresent and hands its bytes to `accept`; only
// when that returns is the file removed, by verified removal of the very file
// read. A file that cannot be read, is too large, or whose bytes `accept`
// refuses by throwing stays in place.
std::optional<std::string> readAcceptAndRemove(const std::filesystem::path& url, std::int64_t maxBytes,
                                               const std::function<void(const std::string&)>& accept,
                                               const SystemEnv& env);

// Removes the regular file at `url` if `predicate` agrees with its status:
// the entry is moved into a private folder beside it, checked to be the very
// file looked at, and only then unlinked. True only when this call removed
// it. Never throws; failures are logged. A null `predicate` agrees with any
// regular file. The steps are those of `env`.
bool removeRegularFile(const std::filesystem::path& url, const std::function<bool(const struct stat&)>& predicate,
                       const SystemEnv& env);

// Finishes or clears the removal folders directly inside `folder` that were
// left by an interrupted removal and last changed before `cutoff`. Never throws.
void removeStrandedRemovalFolders(const std::filesystem::path& folder, Date cutoff,
                                  const SystemEnv& env);

// The name of a removal folder for the file with this identity.
std::string removalFolderName(const FileIdentity& identity);

}  // namespace auren::AtomicFile

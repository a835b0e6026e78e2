#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Session/Screen/ScreenContextRecord.hpp"

namespace auren {

// The owner of a session's screen context: screen/context.json (mode 0600,
// replaced as a whole) and one screen/<keyframe id>.jpg per keyframe in the
// private folder screen/. Every change is a read-modify-write under the
// session's ".speakers.lock" (`update`); `read` takes no lock and relies on
// the file being replaced atomically.
namespace ScreenContextStore {

inline constexpr std::int64_t schemaVersion = 2;
inline constexpr std::int64_t maximumFrames = 1000;
inline constexpr std::int64_t maximumImageBytes = 1'048'576;
inline constexpr std::int64_t maximumTotalImageBytes = 268'435'456;
inline constexpr std::int64_t maximumDisplays = 64;
inline constexpr std::int64_t maximumImageDimension = 2560;

inline constexpr std::int64_t maximumFileBytes = 16'777'216;
inline constexpr std::size_t maximumLines = 256;
inline constexpr std::size_t maximumLineCharacters = 1000;
inline constexpr std::chrono::seconds lockTimeout{2};

// `session`/screen.
std::filesystem::path directory(const std::filesystem::path& session);
// `session`/screen/context.json.
std::filesystem::path manifest(const std::filesystem::path& session);
// `session`/screen/<id>.jpg, the id kept exactly as given; "Invalid screen
// keyframe ID." unless it is a UUID in text form (either case) made only of
// letters, digits, hyphens and underscores.
std::filesystem::path image(const std::string& id, const std::filesystem::path& session);

// The checked record; nothing when there is no file. Refusals: the reading
// errors of the storage layer (link, not a regular file, over 16 MiB), a
// newer or unsupported schema version, a damaged file, "Screen context
// belongs to another session or has too many frames.", "Invalid screen
// keyframe ID.", "Screen context has invalid times or text." and "Screen
// context has invalid text bounds.". Nothing is repaired.
std::optional<ScreenContextRecord> read(const std::filesystem::path& session, const std::string& sessionID,
                                        const SystemEnv& env);

struct ReviewContext {
    std::optional<ScreenContextRecord> record;
    std::optional<std::vector<std::string>> knownTerms;
};

// `read`, then `knownTerms` once (also without a record); an error of
// `knownTerms` gives no terms, an error of `read` is thrown.
ReviewContext readForReview(const std::filesystem::path& session, const std::string& sessionID,
                            const std::function<std::vector<std::string>()>& knownTerms,
                            const SystemEnv& env);

// Creates screen/ when missing and replaces screen/context.json. Takes no
// lock and checks nothing: the primitive under `update`.
void write(const ScreenContextRecord& record, const std::filesystem::path& session,
           const SystemEnv& env);

// Under the session's ".speakers.lock" (2 s at most, else "Speaker labels are
// being saved by another Murmel window or command; try again."): checks the
// manifest's id ("Screen context session identity mismatch.") and that the
// audio was not deleted ("Screen evidence was deleted with this meeting's
// audio."), reads the record (an empty one for `sessionID` when there is no
// file), lets `body` change it and writes it. Returns the record written; an
// error anywhere, `body`'s included, writes nothing.
ScreenContextRecord update(const std::filesystem::path& session, const std::string& sessionID,
                           const std::function<void(ScreenContextRecord&)>& body,
                           const SystemEnv& env);

}  // namespace ScreenContextStore

}  // namespace auren

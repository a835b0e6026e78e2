#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Vocabulary/Correction.hpp"
#include "AurenMeeting/Live/LiveHints/LiveHint.hpp"
#include "AurenMeeting/Live/LiveHints/LiveHintFile.hpp"

namespace auren {

// The only reader and writer of a session's live-hints.json. The app's live
// meeting view appends to it while the recorder records (usually in another
// process), post-processing seals it before it applies the hints, and the
// live transcript reader reads it for display.
//
// Every change is a read-modify-write of the whole file under the exclusive
// lock "live-hints.json.lock" beside it (waiting without a time limit), then
// a durable atomic replacement with mode 0600; a refused or failed change
// leaves the file exactly as it was. A file that fails any read check makes
// every operation fail until it is repaired or removed: it is never rewritten
// or discarded. All operations block.
namespace LiveHintStore {

inline constexpr std::size_t maximumHints = 5000;
// The largest live-hints.json read or written.
inline constexpr std::int64_t maximumFileBytes = 8'388'608;
inline constexpr std::size_t maximumTrackBytes = 128;
inline constexpr std::size_t maximumTextBytes = 16384;
inline constexpr std::size_t maximumRules = 2000;

inline const std::string fileName{"live-hints.json"};

// The session's file, fully checked; an open file without hints for the
// manifest's session when there is none. Takes no lock. The file steps are
// those of `env`.
LiveHintFile read(const std::filesystem::path& session, const SystemEnv& env);

// Adds `hint` at the end of an open file (creating it) and returns the file
// as written. The lock and file steps are those of `env`.
LiveHintFile append(const LiveHint& hint, const std::filesystem::path& session, const SystemEnv& env);

// Stores the rules a text correction taught, owns and displaced in the last
// hint whose id is `id`; also on a sealed file. The lock and file steps are
// those of `env`.
void recordLearning(const std::vector<Correction>& learned, const std::vector<Correction>& owned,
                    const std::vector<Correction>& displaced, const std::string& id,
                    const std::filesystem::path& session, const SystemEnv& env);

// Seals the file (writing one without hints when there is none) unless it is
// sealed already, and returns it. The lock and file steps are those of `env`.
LiveHintFile sealAndRead(const std::filesystem::path& session, const SystemEnv& env);

// Reads the content of live-hints.json: its version first, then the whole
// file. Nothing is checked beyond the JSON shape.
LiveHintFile decode(std::string_view data);

// Throws the first rule `hint` breaks.
void validate(const LiveHint& hint);

}  // namespace LiveHintStore

}  // namespace auren

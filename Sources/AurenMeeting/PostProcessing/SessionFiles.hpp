#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "AurenCore/Transcript/Transcript.hpp"

namespace auren {

// The meeting code's readers of the JSON files that other processes write
// into a session folder at any time. Every read is bounded, checks the schema
// version before decoding and checks afterwards that the record is the one
// asked for. Nothing is cached, written or repaired.
namespace SessionFiles {

// The largest transcript revision that is read.
inline constexpr std::int64_t transcriptByteLimit = 268'435'456;

// The revision `id` of the session's "transcripts/" folder. Refuses an id
// that is not a token ("Invalid transcript ID.") before touching the disk, a
// missing file ("transcripts/<id>.json is missing.", incomplete) and a
// revision that carries another id ("transcripts/<id>.json does not describe
// transcript <id>."); the storage layer's errors (size, link, file type,
// schema version, damage, I/O) pass through.
Transcript transcript(const std::string& id, const std::filesystem::path& session);

}  // namespace SessionFiles

}  // namespace auren

#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Transcript/TranscriptSegment.hpp"

namespace auren {

// The record of live.json in a session folder: the volatile (not yet
// finalised) text of every track while a meeting is recorded. Written by the
// recording's one LiveTextPublisher, read by the live transcript view.
//
//   "schemaVersion"  always 1 when written
//   "sequence"       the number of this write: 1, 2, ... per publisher
//   "updatedAt"      when the file was written, whole seconds, UTC
//   "volatile"       track name ("mic", "system") -> its volatile segments,
//                    by start; a track without volatile text has no member
// All four keys are required when reading.
struct LiveTextFile {
    std::int64_t schemaVersion = 1;
    std::int64_t sequence = 0;
    Date updatedAt{};
    std::map<std::string, std::vector<TranscriptSegment>> volatileSegments{};  // "volatile"

    static constexpr std::int64_t byteLimit = 1'048'576;

    // The live.json of a session folder; nothing when it is absent or
    // unusable (a link, not a regular file, over 1 MiB, unreadable or not
    // decodable). Never throws. Neither the schema version nor the sequence
    // is checked. Read through the file steps of `env`.
    static std::optional<LiveTextFile> read(const std::filesystem::path& session, const SystemEnv& env);

    bool operator==(const LiveTextFile&) const = default;
};

void to_json(nlohmann::json& j, const LiveTextFile& value);
void fromJSON(const JSONReader& reader, LiveTextFile& value);

}  // namespace auren

#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/Base/Date.hpp"

namespace auren {

// audio-deleted.json: the lasting mark of a session whose audio was deleted.
// The manifest keeps listing the chunks; every user of a session's audio asks
// isDeleted first. Written before any audio is removed.
struct AudioDeletedRecord {
    std::int64_t schemaVersion = 1;
    std::optional<std::string> sessionID{};  // the manifest's id; absent in the JSON when missing
    Date deletedAt{};                         // when the deletion first wrote the record
    std::int64_t chunkCount = 0;              // the manifest's chunk records then; never negative
    double seconds = 0;                       // the manifest's savedSeconds then; finite, not negative

    static constexpr std::int64_t byteLimit = 1'048'576;

    // The checked record of the session; nothing when there is none. A
    // record of another session (when both IDs are known) is refused.
    static std::optional<AudioDeletedRecord> read(const std::filesystem::path& session,
                                                  const std::optional<std::string>& sessionID,
                                                  const SystemEnv& env);
    // Whether the session's audio has been deleted. An unusable record is
    // logged and counts as no record; a newer record and input/output
    // failures pass through, since the answer is then unknown.
    static bool isDeleted(const std::filesystem::path& session, const std::optional<std::string>& sessionID,
                          const SystemEnv& env);

    bool operator==(const AudioDeletedRecord&) const = default;
};

void to_json(nlohmann::json& j, const AudioDeletedRecord& value);
void fromJSON(const JSONReader& reader, AudioDeletedRecord& value);

}  // namespace auren

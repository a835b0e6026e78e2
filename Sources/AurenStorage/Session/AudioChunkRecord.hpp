#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

// One registered audio chunk of a session, as the manifest lists it. The
// record checks nothing; SessionArchive::validChunk is the rule every reader
// and the writer apply.
struct AudioChunkRecord {
    std::string id;            // a token, unique within the manifest
    std::string track;         // "mic" or "system"
    std::string relativePath;  // "audio/<track>/<stem>.caf", unique within the manifest
    double start = 0;          // seconds on the session timeline
    double end = 0;
    double sampleRate = 0;
    std::int64_t channels = 0;
    std::int64_t frameCount = 0;
    std::optional<std::string> sha256{};  // 64 lower-case hexadecimal digits; absent is not written

    bool operator==(const AudioChunkRecord&) const = default;
};

void to_json(nlohmann::json& j, const AudioChunkRecord& value);
void writeJSON(JSONWriter& writer, const AudioChunkRecord& value);
void fromJSON(const JSONReader& reader, AudioChunkRecord& value);
void readJSONMembers(JSONMembers& members, AudioChunkRecord& value);

}  // namespace auren

#include "AurenStorage/Session/AudioChunkRecord.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

using nlohmann::json;

constexpr auto audioChunkRecordFields =
    AUREN_JSON_FIELDS(AudioChunkRecord, id, track, relativePath, start, end, sampleRate, channels, frameCount, sha256);

void to_json(json& j, const AudioChunkRecord& value) { JSONFields::encode(j, value, audioChunkRecordFields); }

void writeJSON(JSONWriter& writer, const AudioChunkRecord& value) {
    JSONFields::write<audioChunkRecordFields>(writer, value);
}

void fromJSON(const JSONReader& reader, AudioChunkRecord& out) {
    JSONFields::decode(reader, out, audioChunkRecordFields);
}

void readJSONMembers(JSONMembers& members, AudioChunkRecord& value) {
    JSONFields::offer(members, value, audioChunkRecordFields);
}

}  // namespace auren

#include "AurenCore/Recorder/RecorderStatus.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

using nlohmann::json;

constexpr auto recorderStatusFields =
    AUREN_JSON_FIELDS(RecorderStatus, schemaVersion, sessionID, name, pid, phase, sequence, startedAt, updatedAt,
        source, microphoneName, microphoneIsSystemDefault, screenSnapshotStatus, elapsedSeconds, recordedSeconds,
        bytesWritten, freeBytes, tracks, lastPhrase, warnings, markers, progress, handledRequests, exit);

void to_json(json& j, const RecorderStatus& value) { JSONFields::encode(j, value, recorderStatusFields); }

void fromJSON(const JSONReader& reader, RecorderStatus& out) { JSONFields::decode(reader, out, recorderStatusFields); }

std::optional<std::string> RecorderStatus::microphoneLine() const {
    if (!microphoneName) return std::nullopt;
    std::string line = "Microphone: " + *microphoneName;
    if (microphoneIsSystemDefault.value_or(false)) line += " (system default)";
    return line;
}

}  // namespace auren

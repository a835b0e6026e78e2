#include "AurenCore/Recorder/RecorderStatus.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const RecorderStatus& value) {
    j = json::object();
    j["schemaVersion"] = value.schemaVersion;
    j["sessionID"] = value.sessionID;
    j["name"] = value.name;
    j["pid"] = value.pid;
    j["phase"] = value.phase;
    j["sequence"] = value.sequence;
    j["startedAt"] = value.startedAt;
    j["updatedAt"] = value.updatedAt;
    j["source"] = value.source;
    AurenJSON::encodeIfPresent(j, "microphoneName", value.microphoneName);
    AurenJSON::encodeIfPresent(j, "microphoneIsSystemDefault", value.microphoneIsSystemDefault);
    AurenJSON::encodeIfPresent(j, "screenSnapshotStatus", value.screenSnapshotStatus);
    j["elapsedSeconds"] = value.elapsedSeconds;
    j["recordedSeconds"] = value.recordedSeconds;
    j["bytesWritten"] = value.bytesWritten;
    AurenJSON::encodeIfPresent(j, "freeBytes", value.freeBytes);
    j["tracks"] = value.tracks;
    AurenJSON::encodeIfPresent(j, "lastPhrase", value.lastPhrase);
    j["warnings"] = value.warnings;
    j["markers"] = value.markers;
    AurenJSON::encodeIfPresent(j, "progress", value.progress);
    j["handledRequests"] = value.handledRequests;
    AurenJSON::encodeIfPresent(j, "exit", value.exit);
}

void fromJSON(const JSONReader& reader, RecorderStatus& value) {
    value.schemaVersion = reader.required<std::int64_t>("schemaVersion");
    value.sessionID = reader.required<std::string>("sessionID");
    value.name = reader.required<std::string>("name");
    value.pid = reader.required<std::int32_t>("pid");
    value.phase = reader.required<RecorderPhase>("phase");
    value.sequence = reader.required<std::int64_t>("sequence");
    value.startedAt = reader.required<Date>("startedAt");
    value.updatedAt = reader.required<Date>("updatedAt");
    value.source = reader.required<AudioSource>("source");
    value.microphoneName = reader.optional<std::string>("microphoneName");
    value.microphoneIsSystemDefault = reader.optional<bool>("microphoneIsSystemDefault");
    value.screenSnapshotStatus = reader.optional<std::string>("screenSnapshotStatus");
    value.elapsedSeconds = reader.required<double>("elapsedSeconds");
    value.recordedSeconds = reader.required<double>("recordedSeconds");
    value.bytesWritten = reader.required<std::int64_t>("bytesWritten");
    value.freeBytes = reader.optional<std::int64_t>("freeBytes");
    value.tracks = reader.required<std::vector<TrackStatus>>("tracks");
    value.lastPhrase = reader.optional<std::string>("lastPhrase");
    value.warnings = reader.required<std::vector<RecorderWarning>>("warnings");
    value.markers = reader.required<std::int64_t>("markers");
    value.progress = reader.optional<PostProcessingProgress>("progress");
    value.handledRequests = reader.required<std::vector<ControlAck>>("handledRequests");
    value.exit = reader.optional<RecorderExit>("exit");
}

std::optional<std::string> RecorderStatus::microphoneLine() const {
    if (!microphoneName) return std::nullopt;
    std::string line = "Microphone: " + *microphoneName;
    if (microphoneIsSystemDefault.value_or(false)) line += " (system default)";
    return line;
}

}  // namespace auren

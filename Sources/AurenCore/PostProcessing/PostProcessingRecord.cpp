#include "AurenCore/PostProcessing/PostProcessingRecord.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

std::optional<std::string> PostProcessingRecord::newestMessage(const PostProcessingStage& stage) const {
    for (auto outcome = stages.rbegin(); outcome != stages.rend(); ++outcome) {
        if (outcome->stage != stage) continue;
        if (outcome->message && !outcome->message->empty()) return outcome->message;
        return std::nullopt;
    }
    return std::nullopt;
}

void to_json(json& j, const PostProcessingRecord& value) {
    j = json::object();
    j["schemaVersion"] = value.schemaVersion;
    j["sessionID"] = value.sessionID;
    j["state"] = value.state;
    AurenJSON::encodeIfPresent(j, "progress", value.progress);
    j["stages"] = value.stages;
    AurenJSON::encodeIfPresent(j, "runID", value.runID);
    AurenJSON::encodeIfPresent(j, "transcriptID", value.transcriptID);
    AurenJSON::encodeIfPresent(j, "othersInRoom", value.othersInRoom);
    j["pid"] = value.pid;
    j["startedAt"] = value.startedAt;
    j["updatedAt"] = value.updatedAt;
    AurenJSON::encodeIfPresent(j, "message", value.message);
}

void fromJSON(const JSONReader& reader, PostProcessingRecord& value) {
    value.schemaVersion = reader.required<std::int64_t>("schemaVersion");
    value.sessionID = reader.required<std::string>("sessionID");
    value.state = reader.required<PostProcessingState>("state");
    value.progress = reader.optional<PostProcessingProgress>("progress");
    value.stages = reader.required<std::vector<StageOutcome>>("stages");
    value.runID = reader.optional<std::string>("runID");
    value.transcriptID = reader.optional<std::string>("transcriptID");
    value.othersInRoom = reader.optional<bool>("othersInRoom");
    value.pid = reader.required<std::int32_t>("pid");
    value.startedAt = reader.required<Date>("startedAt");
    value.updatedAt = reader.required<Date>("updatedAt");
    value.message = reader.optional<std::string>("message");
}

}  // namespace auren

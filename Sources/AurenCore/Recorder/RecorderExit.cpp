#include "AurenCore/Recorder/RecorderExit.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const RecorderExit& value) {
    j = json::object();
    j["archiveStatus"] = value.archiveStatus;
    j["reason"] = value.reason;
    AurenJSON::encodeIfPresent(j, "message", value.message);
    AurenJSON::encodeIfPresent(j, "postprocessing", value.postprocessing);
    AurenJSON::encodeIfPresent(j, "postprocessingMessage", value.postprocessingMessage);
}

void fromJSON(const JSONReader& reader, RecorderExit& value) {
    value.archiveStatus = reader.required<std::string>("archiveStatus");
    value.reason = reader.required<StopReason>("reason");
    value.message = reader.optional<std::string>("message");
    value.postprocessing = reader.optional<PostProcessingState>("postprocessing");
    value.postprocessingMessage = reader.optional<std::string>("postprocessingMessage");
}

}  // namespace auren

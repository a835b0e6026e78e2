#include "AurenCore/PostProcessing/PostProcessingProgress.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const PostProcessingProgress& value) {
    j = json::object();
    j["stage"] = value.stage;
    AurenJSON::encodeIfPresent(j, "track", value.track);
    AurenJSON::encodeIfPresent(j, "fraction", value.fraction);
    j["message"] = value.message;
}

void fromJSON(const JSONReader& reader, PostProcessingProgress& value) {
    value.stage = reader.required<PostProcessingStage>("stage");
    value.track = reader.optional<std::string>("track");
    value.fraction = reader.optional<double>("fraction");
    value.message = reader.required<std::string>("message");
}

}  // namespace auren

#include "AurenCore/PostProcessing/StageOutcome.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const StageOutcome& value) {
    j = json::object();
    j["stage"] = value.stage;
    j["result"] = value.result;
    AurenJSON::encodeIfPresent(j, "message", value.message);
    j["seconds"] = value.seconds;
}

void fromJSON(const JSONReader& reader, StageOutcome& value) {
    value.stage = reader.required<PostProcessingStage>("stage");
    value.result = reader.required<StageResult>("result");
    value.message = reader.optional<std::string>("message");
    value.seconds = reader.required<double>("seconds");
}

}  // namespace auren

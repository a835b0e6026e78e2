#include "AurenCore/PostProcessing/PostProcessingRecord.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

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

constexpr auto postProcessingRecordFields =
    AUREN_JSON_FIELDS(PostProcessingRecord, schemaVersion, sessionID, state, progress, stages, runID, transcriptID,
        othersInRoom, pid, startedAt, updatedAt, message);

void to_json(json& j, const PostProcessingRecord& value) { JSONFields::encode(j, value, postProcessingRecordFields); }

void fromJSON(const JSONReader& reader, PostProcessingRecord& out) {
    JSONFields::decode(reader, out, postProcessingRecordFields);
}

}  // namespace auren

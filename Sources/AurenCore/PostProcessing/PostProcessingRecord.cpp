/*
 * Finds a stage's latest message in a run's record and lists the record's fields for JSON.
 */
#include "AurenCore/PostProcessing/PostProcessingRecord.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

std::optional<std::string> PostProcessingRecord::newestMessage(const PostProcessingStage& stage) const {
    // Outcomes are appended as stages finish, so walking backwards meets the newest first.
    for (auto outcome = stages.rbegin(); outcome != stages.rend(); ++outcome) {
        if (outcome->stage != stage) continue;
        // The newest outcome settles the answer: if a stage failed with "x" and later finished
        // without a message, the result is absent, not "x".
        if (outcome->message && !outcome->message->empty()) return outcome->message;
        return std::nullopt;
    }
    return std::nullopt;
}

constexpr auto postProcessingRecordFields =
    AUREN_JSON_FIELDS(PostProcessingRecord, schemaVersion, sessionID, state, progress, stages, runID, transcriptID,
        othersInRoom, pid, startedAt, updatedAt, message);

AUREN_JSON_TREE_FUNCTIONS(PostProcessingRecord, postProcessingRecordFields)

void readJSONMembers(JSONMembers& members, PostProcessingRecord& value) {
    JSONFields::offer(members, value, postProcessingRecordFields);
}

}  // namespace auren

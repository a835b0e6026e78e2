#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenCore/People/EmbeddingModelID.hpp"
#include "AurenCore/People/MergeSuggestion.hpp"
#include "AurenCore/People/RecognitionThresholds.hpp"
#include "AurenCore/People/SpeakerMatch.hpp"

namespace auren {

// The outcome of comparing a run's speakers with the known people, stored
// as speakers/recognition/<run id>.json.
struct RecognitionResult {
    std::int64_t schemaVersion = 1;
    std::string runID;
    Date createdAt{};
    EmbeddingModelID embeddingModel;
    RecognitionThresholds thresholds;  // the ones applied
    std::vector<SpeakerMatch> matches;
    std::vector<MergeSuggestion> mergeSuggestions;
    // People left out because their samples come from another model.
    std::vector<std::string> skippedProfiles;

    // Drops every match, suggestion and skipped id whose person satisfies
    // `shouldRemove`; the rest keep their order. True when anything went.
    bool removeProfiles(const std::function<bool(const std::string&)>& shouldRemove);

    // Points entries at the people they were merged into (old id -> new id,
    // looked up once, so chains must be resolved by the caller), joining
    // entries that now coincide. True when the result changed.
    bool retargetProfiles(const std::map<std::string, std::string>& mergedInto);

    bool operator==(const RecognitionResult&) const = default;
};

void to_json(nlohmann::json& j, const RecognitionResult& value);
void fromJSON(const JSONReader& reader, RecognitionResult& value);

}  // namespace auren

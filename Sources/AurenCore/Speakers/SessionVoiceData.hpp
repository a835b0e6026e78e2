#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenCore/People/EmbeddingModelID.hpp"
#include "AurenCore/People/FloatVector.hpp"
#include "AurenCore/Speakers/TurnEmbedding.hpp"

namespace auren {

// The voice embeddings behind one diarization run, stored as
// speakers/voice/<runID>.json: a centroid per cluster and an embedding per
// turn, all made by `embeddingModel`.
struct SessionVoiceData {
    std::int64_t schemaVersion = 1;
    std::string runID;
    std::string sessionID;
    Date createdAt{};
    EmbeddingModelID embeddingModel;
    std::map<std::string, FloatVector> centroids;  // by cluster id
    std::vector<TurnEmbedding> turnEmbeddings;     // in the order of the run's turns

    bool operator==(const SessionVoiceData&) const = default;
};

void to_json(nlohmann::json& j, const SessionVoiceData& value);
void fromJSON(const JSONReader& reader, SessionVoiceData& value);

}  // namespace auren

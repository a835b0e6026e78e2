#include "AurenCore/Speakers/SessionVoiceData.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const SessionVoiceData& value) {
    j = json::object();
    j["schemaVersion"] = value.schemaVersion;
    j["runID"] = value.runID;
    j["sessionID"] = value.sessionID;
    j["createdAt"] = value.createdAt;
    j["embeddingModel"] = value.embeddingModel;
    json centroids = json::object();
    for (const auto& [clusterID, vector] : value.centroids) centroids[clusterID] = vector;
    j["centroids"] = std::move(centroids);
    j["turnEmbeddings"] = value.turnEmbeddings;
}

void fromJSON(const JSONReader& reader, SessionVoiceData& value) {
    value.schemaVersion = reader.required<std::int64_t>("schemaVersion");
    value.runID = reader.required<std::string>("runID");
    value.sessionID = reader.required<std::string>("sessionID");
    value.createdAt = reader.required<Date>("createdAt");
    value.embeddingModel = reader.required<EmbeddingModelID>("embeddingModel");
    value.centroids = reader.required<std::map<std::string, FloatVector>>("centroids");
    value.turnEmbeddings = reader.required<std::vector<TurnEmbedding>>("turnEmbeddings");
}

}  // namespace auren

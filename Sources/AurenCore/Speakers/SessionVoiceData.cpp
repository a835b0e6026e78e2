#include "AurenCore/Speakers/SessionVoiceData.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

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

constexpr auto sessionVoiceDataReadFields =
    AUREN_JSON_FIELDS(SessionVoiceData, schemaVersion, runID, sessionID, createdAt, embeddingModel, centroids,
        turnEmbeddings);

void fromJSON(const JSONReader& reader, SessionVoiceData& out) {
    JSONFields::decode(reader, out, sessionVoiceDataReadFields);
}

}  // namespace auren

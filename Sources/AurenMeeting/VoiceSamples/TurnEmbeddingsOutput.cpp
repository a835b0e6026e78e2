/*
 * Converts turn embeddings and their schema version to and from JSON, with the same keys in both
 * directions. The version is stored as read, whatever its number.
 */
#include "AurenMeeting/VoiceSamples/TurnEmbeddingsOutput.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const TurnEmbeddingsOutput& value) {
    j = json::object();
    j["schemaVersion"] = value.schemaVersion;
    j["turnEmbeddings"] = value.turnEmbeddings;
}

void fromJSON(const JSONReader& reader, TurnEmbeddingsOutput& value) {
    value.schemaVersion = reader.required<std::int64_t>("schemaVersion");
    value.turnEmbeddings = reader.required<std::vector<TurnEmbedding>>("turnEmbeddings");
}

}  // namespace auren

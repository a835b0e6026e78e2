#include "AurenMeeting/Finishing/VoiceSamples/TurnEmbeddingsOutput.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

using nlohmann::json;

constexpr auto turnEmbeddingsOutputFields = AUREN_JSON_FIELDS(TurnEmbeddingsOutput, schemaVersion, turnEmbeddings);

void to_json(json& j, const TurnEmbeddingsOutput& value) { JSONFields::encode(j, value, turnEmbeddingsOutputFields); }

void fromJSON(const JSONReader& reader, TurnEmbeddingsOutput& out) {
    JSONFields::decode(reader, out, turnEmbeddingsOutputFields);
}

}  // namespace auren

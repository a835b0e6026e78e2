#include "AurenCore/Speakers/TurnEmbedding.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

using nlohmann::json;

constexpr auto turnEmbeddingFields = AUREN_JSON_FIELDS(TurnEmbedding, turnID, speechSeconds, vector);

void to_json(json& j, const TurnEmbedding& value) { JSONFields::encode(j, value, turnEmbeddingFields); }

void fromJSON(const JSONReader& reader, TurnEmbedding& out) { JSONFields::decode(reader, out, turnEmbeddingFields); }

}  // namespace auren

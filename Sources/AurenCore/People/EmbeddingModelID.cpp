#include "AurenCore/People/EmbeddingModelID.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

using nlohmann::json;

constexpr auto embeddingModelIDFields = AUREN_JSON_FIELDS(EmbeddingModelID, id, revision);

void to_json(json& j, const EmbeddingModelID& value) { JSONFields::encode(j, value, embeddingModelIDFields); }

void fromJSON(const JSONReader& reader, EmbeddingModelID& out) {
    JSONFields::decode(reader, out, embeddingModelIDFields);
}

}  // namespace auren

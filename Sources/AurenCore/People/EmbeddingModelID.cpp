/*
 * Maps an embedding model's identity to and from JSON through one list of its fields.
 */
#include "AurenCore/People/EmbeddingModelID.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

constexpr auto embeddingModelIDFields = AUREN_JSON_FIELDS(EmbeddingModelID, id, revision);

AUREN_JSON_TREE_FUNCTIONS(EmbeddingModelID, embeddingModelIDFields)

}  // namespace auren

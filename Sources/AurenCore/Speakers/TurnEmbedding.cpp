/*
 * Defines TurnEmbedding's JSON conversions from one table, so a new member must be listed there
 * too.
 */
#include "AurenCore/Speakers/TurnEmbedding.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

constexpr auto turnEmbeddingFields = AUREN_JSON_FIELDS(TurnEmbedding, turnID, speechSeconds, vector);

AUREN_JSON_TREE_FUNCTIONS(TurnEmbedding, turnEmbeddingFields)

}  // namespace auren

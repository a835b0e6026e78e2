/*
 * Defines how the tool's document is written and read from one field list, so both directions
 * share their keys.
 */
#include "AurenMeeting/Finishing/VoiceSamples/TurnEmbeddingsOutput.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

constexpr auto turnEmbeddingsOutputFields = AUREN_JSON_FIELDS(TurnEmbeddingsOutput, schemaVersion, turnEmbeddings);

AUREN_JSON_TREE_FUNCTIONS(TurnEmbeddingsOutput, turnEmbeddingsOutputFields)

}  // namespace auren

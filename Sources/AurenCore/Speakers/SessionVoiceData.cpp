/*
 * Codes a run's voice embeddings as JSON; one field list names the members for both directions, so
 * a new member must be added there.
 */
#include "AurenCore/Speakers/SessionVoiceData.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

using nlohmann::json;

constexpr auto sessionVoiceDataFields = AUREN_JSON_FIELDS(SessionVoiceData, schemaVersion, runID, sessionID, createdAt,
                                                        embeddingModel, centroids, turnEmbeddings);

AUREN_JSON_TREE_FUNCTIONS(SessionVoiceData, sessionVoiceDataFields)

}  // namespace auren

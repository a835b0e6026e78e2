/*
 * Codes a session's live hints file as JSON, with one field list serving both directions.
 */
#include "AurenMeeting/Live/LiveHints/LiveHintFile.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

constexpr auto liveHintFileFields = AUREN_JSON_FIELDS(LiveHintFile, schemaVersion, sessionID, hints, sealed);

AUREN_JSON_TREE_FUNCTIONS(LiveHintFile, liveHintFileFields)

}  // namespace auren

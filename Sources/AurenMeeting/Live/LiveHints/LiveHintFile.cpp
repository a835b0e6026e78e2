#include "AurenMeeting/Live/LiveHints/LiveHintFile.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

using nlohmann::json;

constexpr auto liveHintFileFields = AUREN_JSON_FIELDS(LiveHintFile, schemaVersion, sessionID, hints, sealed);

void to_json(json& j, const LiveHintFile& value) { JSONFields::encode(j, value, liveHintFileFields); }

void fromJSON(const JSONReader& reader, LiveHintFile& out) { JSONFields::decode(reader, out, liveHintFileFields); }

}  // namespace auren

#include "AurenCore/Speakers/SessionSpeaker.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

using nlohmann::json;

constexpr auto sessionSpeakerFields =
    AUREN_JSON_FIELDS(SessionSpeaker, id, ordinal, displayName, profileID, provenance, clusterIDs);

void to_json(json& j, const SessionSpeaker& value) { JSONFields::encode(j, value, sessionSpeakerFields); }

void fromJSON(const JSONReader& reader, SessionSpeaker& out) { JSONFields::decode(reader, out, sessionSpeakerFields); }

}  // namespace auren

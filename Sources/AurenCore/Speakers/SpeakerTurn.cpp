#include "AurenCore/Speakers/SpeakerTurn.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenCore/JSON/JSONStreamReader.hpp"

namespace auren {

using nlohmann::json;

constexpr auto speakerTurnFields =
    AUREN_JSON_FIELDS(SpeakerTurn, id, track, start, end, speakerID, clusterID, spans, overlap, otherClusters,
        assignmentScore, timing);

void to_json(json& j, const SpeakerTurn& value) { JSONFields::encode(j, value, speakerTurnFields); }

void fromJSON(const JSONReader& reader, SpeakerTurn& out) { JSONFields::decode(reader, out, speakerTurnFields); }

void readJSONMembers(JSONMembers& members, SpeakerTurn& value) { JSONFields::offer(members, value, speakerTurnFields); }

}  // namespace auren

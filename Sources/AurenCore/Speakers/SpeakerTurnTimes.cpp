#include "AurenCore/Speakers/SpeakerTurnTimes.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

using nlohmann::json;

constexpr auto speakerTurnTimesFields = AUREN_JSON_FIELDS(SpeakerTurnTimes, turnID, spans, start, end, timing);

void to_json(json& j, const SpeakerTurnTimes& value) { JSONFields::encode(j, value, speakerTurnTimesFields); }

void fromJSON(const JSONReader& reader, SpeakerTurnTimes& out) {
    JSONFields::decode(reader, out, speakerTurnTimesFields);
}

}  // namespace auren

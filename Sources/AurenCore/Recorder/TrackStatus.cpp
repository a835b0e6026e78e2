#include "AurenCore/Recorder/TrackStatus.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

using nlohmann::json;

constexpr auto trackStatusFields =
    AUREN_JSON_FIELDS(TrackStatus, track, transcription, lastFrameSeconds, lastFinalizedSeconds, sampleRate, channels,
        stalled, backlogSeconds);

void to_json(json& j, const TrackStatus& value) { JSONFields::encode(j, value, trackStatusFields); }

void fromJSON(const JSONReader& reader, TrackStatus& out) { JSONFields::decode(reader, out, trackStatusFields); }

}  // namespace auren

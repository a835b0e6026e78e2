#include "AurenCore/Speakers/TrackDiarization.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

using nlohmann::json;

constexpr auto trackDiarizationFields = AUREN_JSON_FIELDS(TrackDiarization, track, policy, segments, clusters);

void to_json(json& j, const TrackDiarization& value) { JSONFields::encode(j, value, trackDiarizationFields); }

void fromJSON(const JSONReader& reader, TrackDiarization& out) {
    JSONFields::decode(reader, out, trackDiarizationFields);
}

}  // namespace auren

#include "AurenCore/Speakers/DiarizationSegment.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

using nlohmann::json;

constexpr auto diarizationSegmentFields =
    AUREN_JSON_FIELDS(DiarizationSegment, track, clusterID, start, end, overlapCount, quality);

void to_json(json& j, const DiarizationSegment& value) { JSONFields::encode(j, value, diarizationSegmentFields); }

void fromJSON(const JSONReader& reader, DiarizationSegment& out) {
    JSONFields::decode(reader, out, diarizationSegmentFields);
}

}  // namespace auren

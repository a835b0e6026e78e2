#include "AurenCore/Speakers/AlignmentParameters.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

using nlohmann::json;

AlignmentParameters AlignmentParameters::forMeeting(bool isCall) {
    AlignmentParameters parameters = v1;
    if (isCall) parameters.echoWindowSeconds = 1.0;
    return parameters;
}

constexpr auto alignmentParametersFields =
    AUREN_JSON_FIELDS(AlignmentParameters, gapSnapSeconds, flickerMaxWords, flickerMaxSeconds, flickerMaxGapSeconds,
        flickerBoundarySeconds, flickerMinOwnSegmentSeconds, turnPauseSeconds, overlapMinSeconds, overlapMinFraction,
        offsetSearchSeconds, offsetStepSeconds, echoWindowSeconds, echoMinRunWords);

void to_json(json& j, const AlignmentParameters& value) { JSONFields::encode(j, value, alignmentParametersFields); }

void fromJSON(const JSONReader& reader, AlignmentParameters& out) {
    JSONFields::decode(reader, out, alignmentParametersFields);
}

}  // namespace auren

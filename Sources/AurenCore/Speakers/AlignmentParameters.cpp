#include "AurenCore/Speakers/AlignmentParameters.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

AlignmentParameters AlignmentParameters::forMeeting(bool isCall) {
    AlignmentParameters parameters = v1;
    if (isCall) parameters.echoWindowSeconds = 1.0;
    return parameters;
}

void to_json(json& j, const AlignmentParameters& value) {
    j = json::object();
    j["gapSnapSeconds"] = value.gapSnapSeconds;
    j["flickerMaxWords"] = value.flickerMaxWords;
    j["flickerMaxSeconds"] = value.flickerMaxSeconds;
    j["flickerMaxGapSeconds"] = value.flickerMaxGapSeconds;
    j["flickerBoundarySeconds"] = value.flickerBoundarySeconds;
    j["flickerMinOwnSegmentSeconds"] = value.flickerMinOwnSegmentSeconds;
    j["turnPauseSeconds"] = value.turnPauseSeconds;
    j["overlapMinSeconds"] = value.overlapMinSeconds;
    j["overlapMinFraction"] = value.overlapMinFraction;
    j["offsetSearchSeconds"] = value.offsetSearchSeconds;
    j["offsetStepSeconds"] = value.offsetStepSeconds;
    AurenJSON::encodeIfPresent(j, "echoWindowSeconds", value.echoWindowSeconds);
    j["echoMinRunWords"] = value.echoMinRunWords;
}

void fromJSON(const JSONReader& reader, AlignmentParameters& value) {
    value.gapSnapSeconds = reader.required<double>("gapSnapSeconds");
    value.flickerMaxWords = reader.required<std::int64_t>("flickerMaxWords");
    value.flickerMaxSeconds = reader.required<double>("flickerMaxSeconds");
    value.flickerMaxGapSeconds = reader.required<double>("flickerMaxGapSeconds");
    value.flickerBoundarySeconds = reader.required<double>("flickerBoundarySeconds");
    value.flickerMinOwnSegmentSeconds = reader.required<double>("flickerMinOwnSegmentSeconds");
    value.turnPauseSeconds = reader.required<double>("turnPauseSeconds");
    value.overlapMinSeconds = reader.required<double>("overlapMinSeconds");
    value.overlapMinFraction = reader.required<double>("overlapMinFraction");
    value.offsetSearchSeconds = reader.required<double>("offsetSearchSeconds");
    value.offsetStepSeconds = reader.required<double>("offsetStepSeconds");
    value.echoWindowSeconds = reader.optional<double>("echoWindowSeconds");
    value.echoMinRunWords = reader.required<std::int64_t>("echoMinRunWords");
}

}  // namespace auren

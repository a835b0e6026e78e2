/*
 * Checks a set of voice-match thresholds in a fixed order, stopping at the first failure, and
 * lists its four fields for JSON.
 */
#include "AurenCore/People/RecognitionThresholds.hpp"

#include <cmath>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

std::optional<std::string> RecognitionThresholds::problem() const {
    // Finiteness comes first because every ordered comparison with NaN is false, so a NaN margin
    // would pass both range tests below.
    for (const double value : {likelyMaxDistance, likelyMinMargin, possibleMaxDistance, minSampleSeconds}) {
        if (!std::isfinite(value)) return "a threshold is not a finite number";
    }
    // The lower bound is included and the upper is not: -1 and 1.99 pass, 2 fails.
    const auto distanceInRange = [](double distance) { return distance >= -1 && distance < 2; };
    if (!distanceInRange(likelyMaxDistance) || !distanceInRange(possibleMaxDistance))
        return "a distance threshold is out of range";
    // Equal thresholds pass, for example 0.4 and 0.4.
    if (likelyMaxDistance > possibleMaxDistance) return "the automatic-name threshold is above the suggestion threshold";
    if (likelyMinMargin < 0 || likelyMinMargin > 2) return "the margin is out of range";
    if (minSampleSeconds < 0) return "the minimum sample length is negative";
    return std::nullopt;
}

constexpr auto recognitionThresholdsFields =
    AUREN_JSON_FIELDS(RecognitionThresholds, likelyMaxDistance, likelyMinMargin, possibleMaxDistance, minSampleSeconds);

AUREN_JSON_TREE_FUNCTIONS(RecognitionThresholds, recognitionThresholdsFields)

}  // namespace auren

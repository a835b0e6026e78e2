/*
 * Picks the tuning values for a meeting and lists them all for the JSON functions.
 */
#include "AurenCore/Speakers/AlignmentParameters.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

AlignmentParameters AlignmentParameters::forMeeting(bool isCall) {
    AlignmentParameters parameters = v1;
    // Changes a copy, so `v1` stays as it is; setting the window is what turns on word-based echo
    // detection, which `v1` leaves off.
    if (isCall) parameters.echoWindowSeconds = 1.0;
    return parameters;
}

constexpr auto alignmentParametersFields =
    AUREN_JSON_FIELDS(AlignmentParameters, gapSnapSeconds, flickerMaxWords, flickerMaxSeconds, flickerMaxGapSeconds,
        flickerBoundarySeconds, flickerMinOwnSegmentSeconds, turnPauseSeconds, overlapMinSeconds, overlapMinFraction,
        offsetSearchSeconds, offsetStepSeconds, echoWindowSeconds, echoMinRunWords);

AUREN_JSON_TREE_FUNCTIONS(AlignmentParameters, alignmentParametersFields)

}  // namespace auren

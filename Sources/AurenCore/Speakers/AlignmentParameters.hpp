#pragma once

#include <cstdint>
#include <optional>

#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

// The tuning values that turn diarization segments and transcript words into
// speakers and turns, and that recognise echo of the system audio on the
// microphone. Nothing here checks the values; their users do.
struct AlignmentParameters {
    double gapSnapSeconds = 0;
    std::int64_t flickerMaxWords = 0;
    double flickerMaxSeconds = 0;
    double flickerMaxGapSeconds = 0;
    double flickerBoundarySeconds = 0;
    double flickerMinOwnSegmentSeconds = 0;
    double turnPauseSeconds = 0;
    double overlapMinSeconds = 0;
    double overlapMinFraction = 0;
    double offsetSearchSeconds = 0;
    double offsetStepSeconds = 0;
    std::optional<double> echoWindowSeconds;  // unset: no word-based echo detection
    std::int64_t echoMinRunWords = 0;

    // The parameter set in use.
    static const AlignmentParameters v1;

    // The parameters for one meeting: `v1`, with a 1-second echo window for
    // a meeting held as a call.
    static AlignmentParameters forMeeting(bool isCall);

    bool operator==(const AlignmentParameters&) const = default;
};

inline const AlignmentParameters AlignmentParameters::v1{
    .gapSnapSeconds = 0.5,
    .flickerMaxWords = 2,
    .flickerMaxSeconds = 0.4,
    .flickerMaxGapSeconds = 0.25,
    .flickerBoundarySeconds = 0.3,
    .flickerMinOwnSegmentSeconds = 0.3,
    .turnPauseSeconds = 1.5,
    .overlapMinSeconds = 0.1,
    .overlapMinFraction = 0.5,
    .offsetSearchSeconds = 0.5,
    .offsetStepSeconds = 0.02,
    .echoWindowSeconds = std::nullopt,
    .echoMinRunWords = 3,
};

void to_json(nlohmann::json& j, const AlignmentParameters& value);
void fromJSON(const JSONReader& reader, AlignmentParameters& value);

}  // namespace auren

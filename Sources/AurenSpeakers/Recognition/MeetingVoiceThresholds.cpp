/*
 * Turns recognition thresholds into the limits for matching voices inside one meeting, holding
 * each distance at or under a fixed cap. The overload that takes a store passes its calibrated
 * thresholds to the other one, or returns the defaults when there is no store or no calibration.
 */
#include "AurenSpeakers/Recognition/MeetingVoiceThresholds.hpp"

#include <algorithm>
#include <cmath>

namespace auren {

MeetingVoiceThresholds MeetingVoiceThresholds::derived(const RecognitionThresholds& thresholds, bool calibrated) {
    MeetingVoiceThresholds result;
    const double possible = std::isfinite(thresholds.possibleMaxDistance) ? thresholds.possibleMaxDistance : suggestCap;
    result.suggestMaxDistance = std::min(possible, suggestCap);
    const double likely = thresholds.likelyMaxDistance;
    // An uncalibrated, infinite or NaN likely limit leaves the cap in force. The minimum below
    // ties merging to suggesting: a calibrated likely limit of 0.12 with a possible limit of 0.10
    // gives 0.10 for both.
    const double merge = calibrated && std::isfinite(likely) && likely < mergeCap ? likely : mergeCap;
    result.mergeMaxDistance = std::min(result.suggestMaxDistance, merge);
    result.turnHintMaxDistance = std::min(result.suggestMaxDistance, turnHintCap);
    return result;
}

MeetingVoiceThresholds MeetingVoiceThresholds::derived(const SpeakerProfileDatabase* database,
                                                       const std::optional<EmbeddingModelID>& model) {
    if (database == nullptr) return defaults();
    const auto calibrated = database->calibratedThresholdsFor(model);
    return calibrated ? derived(*calibrated, true) : defaults();
}

}  // namespace auren

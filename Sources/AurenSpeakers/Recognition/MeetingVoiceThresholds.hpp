#pragma once

#include <optional>

#include "AurenCore/People/EmbeddingModelID.hpp"
#include "AurenCore/People/RecognitionThresholds.hpp"
#include "AurenCore/People/SpeakerProfileDatabase.hpp"

namespace auren {

// The limits of voice matching within one meeting. Distances are cosine
// distances between voices of the meeting's own turns; seconds are turn
// durations.
struct MeetingVoiceThresholds {
    double suggestMaxDistance = 0.35;  // a person is suggested for a speaker at or below this
    double ambiguityMargin = 0.05;     // the second-nearest person must be this much farther
    double mergeMaxDistance = 0.15;    // a suggestion is mergeable at or below this
    double mergeMinSeconds = 10.0;     // speech each side needs on the track to be mergeable
    double turnHintMaxDistance = 0.3;  // a turn is hinted to a person at or below this
    double turnHintMinMargin = 0.15;   // that person must be this much closer than the turn's own speaker

    // Derived thresholds never exceed these.
    static constexpr double suggestCap = 0.35;
    static constexpr double mergeCap = 0.15;
    static constexpr double turnHintCap = 0.3;

    static MeetingVoiceThresholds defaults() { return {}; }

    // From recognition thresholds: calibration can only tighten the three
    // distance limits, never loosen them.
    static MeetingVoiceThresholds derived(const RecognitionThresholds& thresholds, bool calibrated);

    // The store's calibration for exactly `model`, else the defaults.
    static MeetingVoiceThresholds derived(const SpeakerProfileDatabase* database,
                                          const std::optional<EmbeddingModelID>& model);

    bool operator==(const MeetingVoiceThresholds&) const = default;
};

}  // namespace auren

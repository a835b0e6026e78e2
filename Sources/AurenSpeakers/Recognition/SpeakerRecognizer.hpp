#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/People/EmbeddingModelID.hpp"
#include "AurenCore/People/RecognitionResult.hpp"
#include "AurenCore/People/RecognitionThresholds.hpp"
#include "AurenCore/People/SpeakerProfile.hpp"
#include "AurenCore/People/SpeakerProfileDatabase.hpp"
#include "AurenCore/Speakers/DiarizationRun.hpp"
#include "AurenCore/Speakers/SessionVoiceData.hpp"

namespace auren {

// Which known people spoke in a labelled meeting: every speaker the engine
// found is compared with the voice samples of every person, and each person
// goes to at most one speaker and each speaker to at most one person, graded
// `likely` or `possible`. Pure: reads and writes nothing.
namespace SpeakerRecognizer {

// Used when the people store holds no calibration for the run's model.
// Uncalibrated, every match is `possible`, so `likelyMaxDistance` plays no
// part; `minSampleSeconds` is only reported.
inline constexpr RecognitionThresholds defaultThresholds{0.0, 0.1, 0.43, 20.0};

struct ChosenThresholds {
    RecognitionThresholds thresholds;
    bool calibrated = false;

    bool operator==(const ChosenThresholds&) const = default;
};

struct Profiles {
    std::vector<SpeakerProfile> eligible;  // in store order
    std::vector<std::string> skipped;      // ids of people of another model or none

    bool operator==(const Profiles&) const = default;
};

// The store's calibration when it was measured for exactly `model`, else the
// defaults.
ChosenThresholds thresholds(const SpeakerProfileDatabase& database, const std::optional<EmbeddingModelID>& model);

// The people compared with a run of `model`: those with recognition on and
// samples. People whose samples come from another model, or from none
// recorded, are skipped; the rest that are left out are silent.
Profiles profiles(const SpeakerProfileDatabase& database, const EmbeddingModelID& model);

// The whole recognition; nothing when the run has no engine record or there
// is no voice data. `database.rememberVoices` is the caller's business.
std::optional<RecognitionResult> recognize(const DiarizationRun& run, const std::optional<SessionVoiceData>& voiceData,
                                           const SpeakerProfileDatabase& database, Date now);

}  // namespace SpeakerRecognizer

}  // namespace auren

#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenCore/People/EmbeddingModelID.hpp"
#include "AurenCore/People/RecognitionThresholds.hpp"
#include "AurenCore/People/SpeakerProfile.hpp"

namespace auren {

// The whole people store, Speakers/profiles.json: the known people with
// their voice samples, the Remember voices setting, forget and merge
// bookkeeping and the calibration of voice matching. The store checks its
// invariants when loading and saving; this record checks nothing.
struct SpeakerProfileDatabase {
    // One voice sample as the calibration sees it. Only in memory.
    struct CalibrationSample {
        std::string profileID;
        std::optional<EmbeddingModelID> model;
        std::string sampleID;
        std::string sessionID;
        std::vector<float> embedding;

        // A total order (NaN after every number, -0 equal to +0), so that
        // samples can be kept in a set; equality is that order's.
        friend bool operator<(const CalibrationSample& a, const CalibrationSample& b);
        friend bool operator==(const CalibrationSample& a, const CalibrationSample& b) { return !(a < b) && !(b < a); }

        std::string description() const;
        std::vector<std::pair<std::string, std::string>> debugFields() const;
    };

    static constexpr std::int64_t currentSchemaVersion = 1;

    std::int64_t schemaVersion = currentSchemaVersion;
    bool rememberVoices = true;
    std::optional<std::int64_t> forgetEpoch;  // forgets carried out; absent counts as 0
    std::optional<std::map<std::string, std::string>> mergedInto;  // merged person -> person merged into
    std::optional<RecognitionThresholds> calibratedThresholds;
    std::optional<EmbeddingModelID> calibratedModel;  // the model the thresholds were measured for
    std::vector<SpeakerProfile> profiles;
    std::optional<Date> calibrationResetAt;  // when sample changes last cleared the calibration

    SpeakerProfileDatabase() = default;
    SpeakerProfileDatabase(std::int64_t schemaVersion, bool rememberVoices,
                           std::optional<RecognitionThresholds> calibratedThresholds,
                           std::optional<EmbeddingModelID> calibratedModel, std::vector<SpeakerProfile> profiles,
                           std::optional<Date> calibrationResetAt, std::optional<std::int64_t> forgetEpoch,
                           std::optional<std::map<std::string, std::string>> mergedInto);

    // What a store that has no file yet holds: remembering on, nobody known.
    static SpeakerProfileDatabase empty() { return {}; }

    // The calibrated thresholds, only for the exact model they were measured for.
    std::optional<RecognitionThresholds> calibratedThresholdsFor(const std::optional<EmbeddingModelID>& model) const;
    bool isCalibrated() const { return calibratedThresholdsFor(calibratedModel).has_value(); }

    std::size_t sampleCount() const;
    std::set<std::string> sampleSessionIDs() const;
    // One entry per sample of every person, weak ones included.
    std::set<CalibrationSample> calibrationPopulation() const;

    // After a change: a provisional person who existed in `before` and was
    // changed in any way loses the mark (it becomes absent).
    void clearProvisionalOfChangedProfiles(const SpeakerProfileDatabase& before);

    // After a change that altered the calibration population without
    // touching the calibration itself: clears the calibration, stamps
    // `calibrationResetAt` with `now` and answers true.
    bool resetCalibrationIfSamplesChanged(const SpeakerProfileDatabase& before, Date now);

    // For logs: flags and counts only.
    std::string description() const;
    std::vector<std::pair<std::string, std::string>> debugFields() const;

    bool operator==(const SpeakerProfileDatabase&) const = default;
};

void to_json(nlohmann::json& j, const SpeakerProfileDatabase& value);
void fromJSON(const JSONReader& reader, SpeakerProfileDatabase& value);

}  // namespace auren

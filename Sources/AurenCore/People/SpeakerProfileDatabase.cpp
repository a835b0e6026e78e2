/*
 * Answers questions about the people store's samples and calibration, and tidies the store after a
 * change. The two tidying methods run on the changed store and take its earlier state as `before`,
 * so a caller must keep a copy from before the change. They can run in either order: one writes
 * only the provisional marks, which the calibration population leaves out, and the other writes
 * only calibration fields, which the first never reads. The population is an ordered set, so it
 * rests on the total order defined for its entries.
 */
#include "AurenCore/People/SpeakerProfileDatabase.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "AurenCore/Base/BoolText.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

namespace {


// Orders floats totally: numbers as usual (-0 and +0 alike), NaN after them all.
bool floatLess(float a, float b) {
    // Two NaNs count as equal, since neither is less than the other. With a plain `<`, NaN would
    // be equivalent to every number while 1 and 2 still differ, which breaks the ordering a
    // std::set requires.
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

}  // namespace

// Ids and model decide first, so embeddings are compared only for entries that agree in all four.
// An absent model sorts before a present one.
bool operator<(const SpeakerProfileDatabase::CalibrationSample& a, const SpeakerProfileDatabase::CalibrationSample& b) {
    if (a.profileID != b.profileID) return a.profileID < b.profileID;
    if (a.model != b.model) return a.model < b.model;
    if (a.sampleID != b.sampleID) return a.sampleID < b.sampleID;
    if (a.sessionID != b.sessionID) return a.sessionID < b.sessionID;
    // The first differing element decides, and a vector that is a prefix of the other comes first:
    // {1} sorts before {1, 2}.
    return std::lexicographical_compare(a.embedding.begin(), a.embedding.end(), b.embedding.begin(), b.embedding.end(),
                                        floatLess);
}

std::string SpeakerProfileDatabase::CalibrationSample::description() const {
    return "CalibrationSample(profileID: " + profileID + ", sampleID: " + sampleID + ", sessionID: " + sessionID +
           ", dimension: " + std::to_string(embedding.size()) + ")";
}

std::vector<std::pair<std::string, std::string>> SpeakerProfileDatabase::CalibrationSample::debugFields() const {
    return {{"profileID", profileID},
            {"sampleID", sampleID},
            {"sessionID", sessionID},
            {"dimension", std::to_string(embedding.size())}};
}

// The argument order differs from the order in which the fields are declared: the forget and merge
// bookkeeping comes last here.
SpeakerProfileDatabase::SpeakerProfileDatabase(std::int64_t schemaVersion, bool rememberVoices,
                                               std::optional<RecognitionThresholds> calibratedThresholds,
                                               std::optional<EmbeddingModelID> calibratedModel,
                                               std::vector<SpeakerProfile> profiles,
                                               std::optional<Date> calibrationResetAt,
                                               std::optional<std::int64_t> forgetEpoch,
                                               std::optional<std::map<std::string, std::string>> mergedInto)
    : schemaVersion(schemaVersion),
      rememberVoices(rememberVoices),
      forgetEpoch(forgetEpoch),
      mergedInto(std::move(mergedInto)),
      calibratedThresholds(calibratedThresholds),
      calibratedModel(std::move(calibratedModel)),
      profiles(std::move(profiles)),
      calibrationResetAt(calibrationResetAt) {}

std::optional<RecognitionThresholds> SpeakerProfileDatabase::calibratedThresholdsFor(
    const std::optional<EmbeddingModelID>& model) const {
    // Two absent models don't count as a match. When the models agree the thresholds may still be
    // absent, so `isCalibrated` is true only with both a model and thresholds.
    if (!model || !calibratedModel || *model != *calibratedModel) return std::nullopt;
    return calibratedThresholds;
}

std::size_t SpeakerProfileDatabase::sampleCount() const {
    std::size_t count = 0;
    for (const auto& profile : profiles) count += profile.samples.size();
    return count;
}

// A session that gave samples to several people appears once.
std::set<std::string> SpeakerProfileDatabase::sampleSessionIDs() const {
    std::set<std::string> ids;
    for (const auto& profile : profiles)
        for (const auto& sample : profile.samples) ids.insert(sample.sessionID);
    return ids;
}

// Entries equal in every part collapse into one, so the size can be below `sampleCount()`.
// Reordering people or samples, renaming a person or changing a sample's weak flag leaves the
// population as it was. Each embedding is copied.
std::set<SpeakerProfileDatabase::CalibrationSample> SpeakerProfileDatabase::calibrationPopulation() const {
    std::set<CalibrationSample> population;
    for (const auto& profile : profiles) {
        for (const auto& sample : profile.samples) {
            population.insert({profile.id, profile.embeddingModel, sample.id, sample.sessionID, sample.embedding.values});
        }
    }
    return population;
}

void SpeakerProfileDatabase::clearProvisionalOfChangedProfiles(const SpeakerProfileDatabase& before) {
    const auto isProvisional = [](const SpeakerProfile& p) { return p.provisional == true; };
    // An absent mark compares unequal to true, so it counts as not provisional. Without any marked
    // person the index below isn't built.
    if (std::none_of(profiles.begin(), profiles.end(), isProvisional)) return;

    std::unordered_map<std::string, const SpeakerProfile*> earlier;
    // The index points into `before.profiles`, which must stay unaltered while the loop below
    // runs.
    for (const auto& profile : before.profiles) earlier.emplace(profile.id, &profile);  // the first of an id wins

    for (auto& profile : profiles) {
        if (!isProvisional(profile)) continue;
        const auto it = earlier.find(profile.id);
        if (it == earlier.end()) continue;  // made by this very change
        // The copy takes over the earlier mark, so a difference in the mark alone is no change. A
        // provisional person renamed from "A" to "B" loses the mark; one whose mark just went from
        // absent to true, with all else equal, keeps it.
        SpeakerProfile compared = profile;
        compared.provisional = it->second->provisional;
        if (compared != *it->second) profile.provisional.reset();
    }
}

bool SpeakerProfileDatabase::resetCalibrationIfSamplesChanged(const SpeakerProfileDatabase& before, Date now) {
    // Either half alone is enough to go on, so a leftover model without thresholds is cleared as
    // well.
    if (!calibratedThresholds && !calibratedModel) return false;
    // A calibration that differs from the earlier one was set by this same change, so it is kept
    // even when the samples changed too.
    if (calibratedThresholds != before.calibratedThresholds) return false;
    if (calibratedModel != before.calibratedModel) return false;
    // This test comes last because it copies every embedding of both stores. Set equality uses the
    // entries' own order, so an unchanged NaN in an embedding doesn't look like a change.
    if (calibrationPopulation() == before.calibrationPopulation()) return false;
    calibratedThresholds.reset();
    calibratedModel.reset();
    calibrationResetAt = now;
    return true;
}

std::string SpeakerProfileDatabase::description() const {
    return std::string("SpeakerProfileDatabase(rememberVoices: ") + boolText(rememberVoices) +
           ", calibrated: " + boolText(isCalibrated()) + ", profiles: " + std::to_string(profiles.size()) +
           ", samples: " + std::to_string(sampleCount()) + ")";
}

std::vector<std::pair<std::string, std::string>> SpeakerProfileDatabase::debugFields() const {
    return {{"rememberVoices", boolText(rememberVoices)},
            {"calibrated", boolText(isCalibrated())},
            {"profiles", std::to_string(profiles.size())},
            {"samples", std::to_string(sampleCount())}};
}

constexpr auto speakerProfileDatabaseFields =
    AUREN_JSON_FIELDS(SpeakerProfileDatabase, schemaVersion, rememberVoices, forgetEpoch, mergedInto,
        calibratedThresholds, calibratedModel, profiles, calibrationResetAt);

AUREN_JSON_TREE_FUNCTIONS(SpeakerProfileDatabase, speakerProfileDatabaseFields)

}  // namespace auren

#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "AurenCore/People/EmbeddingModelID.hpp"
#include "AurenCore/People/RecognitionThresholds.hpp"
#include "AurenCore/People/SpeakerProfileDatabase.hpp"

namespace auren {

// Recognition thresholds fitted to the user's own people: how far apart the
// voice samples of different people are, and the distance limits that would
// have accepted only a small fixed share of those different-person pairs.
// Pure: reads only the store value it is given.
namespace RecognitionCalibration {

inline constexpr std::int64_t minimumMeetings = 3;
inline constexpr std::int64_t minimumRepeatedPeople = 2;
inline constexpr double likelyFalseAcceptRate = 0.01;
inline constexpr double possibleFalseAcceptRate = 0.05;
inline constexpr double calibratedMinMargin = 0.1;
inline constexpr double calibratedMinSampleSeconds = 20.0;

struct Distances {
    std::vector<double> samePerson;       // ascending; two samples of one person from different meetings
    std::vector<double> differentPerson;  // ascending; samples of two different people
    std::int64_t meetings = 0;            // distinct meetings among the samples used
    std::int64_t repeatedPeople = 0;      // people sampled in two or more meetings

    // Enough meetings, repeated people and different-person distances.
    bool isSufficient() const;

    bool operator==(const Distances&) const = default;
};

struct Calibration {
    EmbeddingModelID model;
    RecognitionThresholds thresholds;
    Distances distances;

    bool operator==(const Calibration&) const = default;
};

// The distinct models of the people that have samples (people without a
// recorded model ignored), by id, then revision.
std::vector<EmbeddingModelID> models(const SpeakerProfileDatabase& database);

// The distance distributions of the people recorded with `model`.
Distances distances(const SpeakerProfileDatabase& database, const EmbeddingModelID& model);

// Nothing unless the samples come from exactly one model and suffice.
std::optional<Calibration> calibration(const SpeakerProfileDatabase& database);

// Nothing when `differentPerson` holds no finite value.
std::optional<RecognitionThresholds> thresholds(const std::vector<double>& differentPerson);

// The limit that admits (at or below it) at most the share `rate` of the
// finite `values`, never splitting a run of equal values; 0 with none.
double admitting(const std::vector<double>& values, double rate);

// The linearly interpolated percentile of the finite `values`, `fraction`
// clamped to [0, 1]; nothing with no finite value or a fraction that is not
// a number.
std::optional<double> percentile(const std::vector<double>& values, double fraction);

}  // namespace RecognitionCalibration

}  // namespace auren

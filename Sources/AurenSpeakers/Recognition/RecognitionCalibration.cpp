/*
 * Measures how far apart stored voice samples lie, within and between people of one embedding
 * model, and fits distance limits to the result. The calibration runs in steps, each able to end
 * it with nothing: find the single model, collect the distances, check that they suffice, fit the
 * limits. Only the different-person distances shape the limits; the same-person ones are carried
 * along in the result. No state is kept between calls.
 */
#include "AurenSpeakers/Recognition/RecognitionCalibration.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <set>
#include <string>

#include "AurenSpeakers/Voices/VectorMath.hpp"

namespace auren::RecognitionCalibration {

namespace {

// Dropping NaN first matters for the sort, whose ordering NaN would break, and dropping infinities
// keeps midpoints and interpolation finite.
std::vector<double> calibrationFiniteSorted(const std::vector<double>& values) {
    std::vector<double> kept;
    kept.reserve(values.size());
    for (const double value : values) {
        if (std::isfinite(value)) kept.push_back(value);
    }
    std::sort(kept.begin(), kept.end());
    return kept;
}

// The pointers refer into the database's own profiles, so they hold only while that list is
// unchanged.
std::vector<const SpeakerProfile*> calibrationPeople(const SpeakerProfileDatabase& database,
                                                     const EmbeddingModelID& model) {
    std::vector<const SpeakerProfile*> people;
    for (const auto& profile : database.profiles) {
        if (profile.samples.empty() || !profile.embeddingModel) continue;
        if (profile.embeddingModel->id == model.id && profile.embeddingModel->revision == model.revision) {
            people.push_back(&profile);
        }
    }
    return people;
}

}  // namespace

bool Distances::isSufficient() const {
    return meetings >= minimumMeetings && repeatedPeople >= minimumRepeatedPeople && !differentPerson.empty();
}

std::vector<EmbeddingModelID> models(const SpeakerProfileDatabase& database) {
    std::set<EmbeddingModelID> found;
    for (const auto& profile : database.profiles) {
        if (!profile.samples.empty() && profile.embeddingModel) found.insert(*profile.embeddingModel);
    }
    return {found.begin(), found.end()};
}

Distances distances(const SpeakerProfileDatabase& database, const EmbeddingModelID& model) {
    const auto people = calibrationPeople(database, model);
    Distances result;
    std::set<std::string> meetings;
    for (std::size_t p = 0; p < people.size(); ++p) {
        const auto& samples = people[p]->samples;
        std::set<std::string> ownMeetings;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            ownMeetings.insert(samples[i].sessionID);
            for (std::size_t j = i + 1; j < samples.size(); ++j) {
                // Samples of one meeting are not compared with each other. Samples from meetings
                // A, A and B thus give two distances, not three.
                if (samples[i].sessionID == samples[j].sessionID) continue;
                result.samePerson.push_back(
                    VectorMath::cosineDistance(samples[i].embedding.values, samples[j].embedding.values));
            }
        }
        // Starting after p takes each pair of people once. People with 3 and 4 samples add 12
        // distances, so those with many samples weigh more.
        for (std::size_t q = p + 1; q < people.size(); ++q) {
            for (const auto& a : samples) {
                for (const auto& b : people[q]->samples) {
                    result.differentPerson.push_back(
                        VectorMath::cosineDistance(a.embedding.values, b.embedding.values));
                }
            }
        }
        if (ownMeetings.size() >= 2) ++result.repeatedPeople;
        meetings.insert(ownMeetings.begin(), ownMeetings.end());
    }
    result.meetings = static_cast<std::int64_t>(meetings.size());
    std::sort(result.samePerson.begin(), result.samePerson.end());
    std::sort(result.differentPerson.begin(), result.differentPerson.end());
    return result;
}

std::optional<Calibration> calibration(const SpeakerProfileDatabase& database) {
    const auto found = models(database);
    // Distances from different embedding models cannot be pooled, so a store that mixes models, or
    // has no samples, gets no calibration.
    if (found.size() != 1) return std::nullopt;
    Distances measured = distances(database, found.front());
    if (!measured.isSufficient()) return std::nullopt;
    auto fitted = thresholds(measured.differentPerson);
    if (!fitted) return std::nullopt;
    return Calibration{found.front(), *fitted, std::move(measured)};
}

std::optional<RecognitionThresholds> thresholds(const std::vector<double>& differentPerson) {
    const auto values = calibrationFiniteSorted(differentPerson);
    if (values.empty()) return std::nullopt;
    return RecognitionThresholds{admitting(values, likelyFalseAcceptRate), calibratedMinMargin,
                                 admitting(values, possibleFalseAcceptRate), calibratedMinSampleSeconds};
}

// Starts at the number of values the rate allows and steps down to the nearest gap between two
// neighbours, then puts the limit inside that gap. With 100 distinct values and a rate of 0.05 the
// limit falls between the fifth and the sixth. If those two are equal, it moves down below the
// whole run.
double admitting(const std::vector<double>& values, double rate) {
    const auto v = calibrationFiniteSorted(values);
    if (v.empty()) return 0;
    const double below = -std::numeric_limits<double>::infinity();
    // The small addend makes up for products that land just under a whole number: 0.29 times 100
    // is slightly less than 29 in doubles and would be cut to 28.
    const double rank = std::trunc(rate * static_cast<double>(v.size()) + 1e-9);
    // A rate that is not a number, or a rank below zero, allows no value.
    const std::size_t allowed =
        rank >= 1 ? static_cast<std::size_t>(std::min(rank, static_cast<double>(v.size() - 1))) : 0;
    // The start is at most the last index, so v[i] exists and even a rate of 1 leaves the largest
    // value out.
    for (std::size_t i = allowed; i >= 1; --i) {
        if (v[i - 1] < v[i]) {
            const double midpoint = (v[i - 1] + v[i]) * 0.5;
            // Between adjacent doubles the midpoint can round up to v[i], which an at-or-below
            // test would then admit.
            return midpoint < v[i] ? midpoint : std::nextafter(v[i], below);
        }
    }
    // No value may be admitted, so the limit goes under the smallest one. Fifty values at a rate
    // of 0.01 end here, and a smallest value of 0.4 gives 0.2.
    return v[0] > 0 ? v[0] * 0.5 : std::nextafter(v[0], below);
}

std::optional<double> percentile(const std::vector<double>& values, double fraction) {
    const auto v = calibrationFiniteSorted(values);
    if (v.empty() || std::isnan(fraction)) return std::nullopt;
    const double clamped = fraction <= 0 ? 0.0 : (fraction > 1 ? 1.0 : fraction);
    const double x = clamped * static_cast<double>(v.size() - 1);
    const double lo = std::floor(x);
    const auto low = static_cast<std::size_t>(lo);
    // At fraction 1 there is no higher neighbour, so the last value serves as both. For 0.1, 0.2,
    // 0.3, 0.4 and fraction 0.5, x is 1.5 and the result 0.25.
    const std::size_t high = std::min(low + 1, v.size() - 1);
    return v[low] + (x - lo) * (v[high] - v[low]);
}

}  // namespace auren::RecognitionCalibration

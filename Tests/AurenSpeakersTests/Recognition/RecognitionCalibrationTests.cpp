/*
 * Checks how recognition limits are computed from the voice samples in a profile store. Samples of
 * one model are compared in pairs, giving sorted same-person and different-person distances; the
 * limits are then placed so that only a small share of the different-person distances falls under
 * them. calibration() yields a result only when the store holds enough varied data, and the later
 * tests take the steps beneath it one at a time. Non-finite input is dropped rather than passed
 * on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenSpeakers/Recognition/RecognitionCalibration.hpp"

namespace auren {
namespace RecognitionCalibrationTests {

using Vector = std::vector<float>;

const EmbeddingModelID model{"wespeaker", "2"};
const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// A person sampled once in each of `meetings`, every sample the same vector.
SpeakerProfile person(std::string id, std::vector<std::string> meetings, Vector voice,
                      std::optional<EmbeddingModelID> embeddingModel = model) {
    SpeakerProfile p;
    p.id = id;
    p.displayName = id;
    p.embeddingModel = std::move(embeddingModel);
    for (auto& meeting : meetings) {
        VoiceprintSample s;
        // The id must be built before the next line moves `meeting` away. Naming a meeting twice
        // gives two samples with the same id and session.
        s.id = id + "-" + meeting;
        s.sessionID = std::move(meeting);
        s.embedding = FloatVector{voice};
        p.samples.push_back(std::move(s));
    }
    return p;
}

SpeakerProfileDatabase store(std::vector<SpeakerProfile> profiles) {
    SpeakerProfileDatabase database;
    database.profiles = std::move(profiles);
    return database;
}

TEST(RecognitionCalibration, NeedsOneModelThreeMeetingsAndTwoRepeatedPeople) {
    struct Case {
        std::string name;
        std::vector<SpeakerProfile> people;
        bool calibrated;
    };
    const EmbeddingModelID other{"wespeaker", "3"};
    // The passing store has meetings m1 to m3 and two people heard in two meetings each; the
    // failing ones each break one condition. A second model blocks calibration even though A and B
    // alone would be enough, while a person without a model is skipped.
    const std::vector<Case> cases{
        {"A in meetings 1 and 2, B in 2 and 3",
         {person("A", {"m1", "m2"}, {1, 0}), person("B", {"m2", "m3"}, {0, 1})},
         true},
        {"3 meetings, only A repeated",
         {person("A", {"m1", "m2"}, {1, 0}), person("B", {"m3"}, {0, 1})},
         false},
        {"two repeated people in 2 meetings",
         {person("A", {"m1", "m2"}, {1, 0}), person("B", {"m1", "m2"}, {0, 1})},
         false},
        {"the same store with a person of a second model",
         {person("A", {"m1", "m2"}, {1, 0}), person("B", {"m2", "m3"}, {0, 1}),
          person("C", {"m4", "m5"}, {1, 1}, other)},
         false},
        {"a person without a model is ignored",
         {person("A", {"m1", "m2"}, {1, 0}), person("B", {"m2", "m3"}, {0, 1}),
          person("C", {"m4"}, {1, 1}, std::nullopt)},
         true},
        {"one person only: no different-person distance", {person("A", {"m1", "m2", "m3"}, {1, 0})}, false},
    };
    for (const auto& c : cases) {
        const auto result = RecognitionCalibration::calibration(store(c.people));
        ASSERT_EQ(result.has_value(), c.calibrated) << c.name;
        if (!result) continue;
        EXPECT_EQ(result->model, model) << c.name;
        // Four different-person distances of 1: both limits half the smallest.
        EXPECT_EQ(result->distances.differentPerson, (std::vector<double>{1, 1, 1, 1})) << c.name;
        EXPECT_EQ(result->thresholds, (RecognitionThresholds{0.5, 0.1, 0.5, 20})) << c.name;
    }
}

TEST(RecognitionCalibration, DistancesCompareSamplesOfOnePersonOnlyAcrossMeetings) {
    SpeakerProfile a = person("A", {"m1", "m1", "m2"}, {1, 0});
    // Only A's m2 sample points the other way, so a wrongly compared m1 pair would show up as a 0
    // among the same-person distances.
    a.samples[2].embedding = FloatVector{{0, 1}};
    const SpeakerProfile b = person("B", {"m3", "m3"}, {1, 0});
    // Shares the version "2" with `model` but not the name. If C were counted, there would be 5
    // meetings and 2 repeated people.
    const SpeakerProfile other = person("C", {"m4", "m5"}, {-1, 0}, EmbeddingModelID{"ecapa", "2"});
    const auto distances = RecognitionCalibration::distances(store({a, b, other}), model);
    // A: the two m1 samples are never compared; each against the m2 sample is 1.
    EXPECT_EQ(distances.samePerson, (std::vector<double>{1, 1}));
    // Every A sample against every B sample, whatever the meetings.
    EXPECT_EQ(distances.differentPerson, (std::vector<double>{0, 0, 0, 0, 1, 1}));
    EXPECT_EQ(distances.meetings, 3);
    // B has two samples but a single meeting, so B does not count as repeated. That alone makes
    // the data insufficient, as three meetings are enough.
    EXPECT_EQ(distances.repeatedPeople, 1);
    EXPECT_FALSE(distances.isSufficient());
}

TEST(RecognitionCalibration, ModelsAreDistinctAndSorted) {
    const auto models = RecognitionCalibration::models(store({
        person("A", {"m1"}, {1, 0}, EmbeddingModelID{"wespeaker", "2"}),
        person("B", {"m1"}, {1, 0}, EmbeddingModelID{"ecapa", "9"}),
        person("C", {"m1"}, {1, 0}, EmbeddingModelID{"wespeaker", "10"}),
        person("D", {"m1"}, {1, 0}, EmbeddingModelID{"ecapa", "9"}),
        person("E", {}, {1, 0}, EmbeddingModelID{"unsampled", "1"}),
        person("F", {"m1"}, {1, 0}, std::nullopt),
    }));
    // Versions sort as text, which puts "10" before "2". E has no samples and F has no model, so
    // neither contributes.
    EXPECT_EQ(models, (std::vector<EmbeddingModelID>{{"ecapa", "9"}, {"wespeaker", "10"}, {"wespeaker", "2"}}));
}

TEST(RecognitionCalibration, ThresholdsAdmitAFixedShareOfDifferentPersonDistances) {
    std::vector<double> hundred;
    // Filled from the largest down, so the result is right only if the function sorts its input.
    for (int i = 99; i >= 0; --i) hundred.push_back(0.30 + 0.01 * i);
    const auto fromHundred = RecognitionCalibration::thresholds(hundred);
    ASSERT_TRUE(fromHundred);
    // One percent of 100 admits one value, so the limit is midway between 0.30 and 0.31. Five
    // percent admits five, so it is midway between 0.34 and 0.35.
    EXPECT_NEAR(fromHundred->likelyMaxDistance, 0.305, 1e-12);
    EXPECT_NEAR(fromHundred->possibleMaxDistance, 0.345, 1e-12);
    EXPECT_EQ(fromHundred->likelyMinMargin, 0.1);
    EXPECT_EQ(fromHundred->minSampleSeconds, 20.0);

    std::vector<double> ten{nan, inf};
    for (int i = 0; i < 10; ++i) ten.push_back(0.4 + 0.05 * i);
    const auto fromTen = RecognitionCalibration::thresholds(ten);
    ASSERT_TRUE(fromTen);
    // Five percent of ten is less than one value, so nothing is admitted and both limits are half
    // the smallest, 0.4 / 2.
    EXPECT_EQ(fromTen->likelyMaxDistance, 0.2);
    EXPECT_EQ(fromTen->possibleMaxDistance, 0.2);

    EXPECT_EQ(RecognitionCalibration::thresholds({}), std::nullopt);
    EXPECT_EQ(RecognitionCalibration::thresholds({nan, -inf}), std::nullopt);
}

TEST(RecognitionCalibration, AdmittingNeverSplitsEqualValues) {
    struct Case {
        std::string name;
        std::vector<double> values;
        double rate;
        double expected;
    };
    const double belowZero = std::nextafter(0.0, -inf);
    // The rate times the count, rounded down, says how many values may fall under the limit. In
    // the first case that is two of four, but the cut would split the three 0.2s, so none is
    // admitted and the limit is 0.2 / 2. With a smallest value of 0 the limit must go just below
    // zero, or a distance of 0 would pass.
    const std::vector<Case> cases{
        {"run of equal values kept whole", {0.5, 0.2, 0.2, 0.2}, 0.5, 0.1},
        {"smallest value 0", {0, 0.3}, 0.01, belowZero},
        {"two allowed, distinct", {0.1, 0.2, 0.3, 0.4}, 0.5, 0.25},
        {"all allowed stops below the largest", {0.25, 0.75}, 1.0, 0.5},
        {"neighbours without a midpoint between them",
         {0.3, std::nextafter(0.3, inf)}, 1.0, std::nextafter(std::nextafter(0.3, inf), -inf)},
        {"non-finite values dropped before ranking", {nan, 0.25, inf, 0.75}, 0.5, 0.5},
        {"nothing finite", {nan}, 0.5, 0},
        {"empty", {}, 0.05, 0},
        {"rate not a number", {0.4, 0.6}, nan, 0.2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RecognitionCalibration::admitting(c.values, c.rate), c.expected) << c.name;
    }
}

TEST(RecognitionCalibration, PercentileInterpolatesBetweenSortedFiniteValues) {
    struct Case {
        std::string name;
        std::vector<double> values;
        double fraction;
        std::optional<double> expected;
    };
    // The position is the fraction times the count less one: 0.5 x 3 = 1.5 lands halfway between 2
    // and 3. Fractions outside 0 to 1 are clamped to the ends, but one that is not a number gives
    // no value, whereas admitting() takes such a rate as admitting nothing.
    const std::vector<Case> cases{
        {"median of four", {4, 1, 3, 2}, 0.5, 2.5},
        {"one value", {5}, 0.9, 5.0},
        {"empty", {}, 0.5, std::nullopt},
        {"only non-finite", {nan, inf}, 0.5, std::nullopt},
        {"fraction above 1", {1, 2, 3, 4}, 1.7, 4.0},
        {"fraction below 0", {1, 2, 3, 4}, -0.3, 1.0},
        {"non-finite values dropped", {nan, 10, inf, 20}, 0.25, 12.5},
        {"fraction not a number", {1, 2}, nan, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RecognitionCalibration::percentile(c.values, c.fraction), c.expected) << c.name;
    }
}

}  // namespace RecognitionCalibrationTests
}  // namespace auren

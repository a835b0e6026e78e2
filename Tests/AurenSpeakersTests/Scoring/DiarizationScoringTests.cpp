/*
 * Compares labelled speaker intervals through der and agreement and checks the results against
 * times worked out by hand, in seconds. Two of the tests are tables whose rows go through one
 * loop; the third works on speakers too short to hold any scored time. Reference and hypothesis
 * use different names, so the error depends on which names the scorer pairs, and the expected
 * mapping is checked along with the times. The interval sets below are shared by both tables, so a
 * change to one of them alters expected values in both.
 */
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

#include "AurenSpeakers/Scoring/DiarizationScoring.hpp"

namespace auren {
namespace DiarizationScoringTests {

using Intervals = std::vector<LabelledInterval>;
using Names = std::map<std::string, std::string>;

// Reference A 0-10, B 10-20 s; hypothesis s1 0-12, s2 12-20 s.
const Intervals twoTurnsReference{{"A", 0, 10}, {"B", 10, 20}};
// While B speaks from 10 to 12 s the hypothesis still says s1, which gives 2 s of confusion in 20
// s, a rate of 0.1. A collar of 0.25 s removes 0-0.25, 9.75-10.25 and 19.75-20 s, leaving 1.75 s
// of confusion in 19 s.
const Intervals twoTurnsHypothesis{{"s1", 0, 12}, {"s2", 12, 20}};
// Reference A 0-19, B 19-27 s; hypothesis x 0-10 and 19-27, y 10-19 s.
const Intervals crossedReference{{"A", 0, 19}, {"B", 19, 27}};
// A shares 10 s with x and 9 s with y, and B shares 8 s with x. Pairing A with x first matches
// only 10 s, while A-y and B-x match 17 of 27 s and leave 10 s of confusion.
const Intervals crossedHypothesis{{"x", 0, 10}, {"y", 10, 19}, {"x", 19, 27}};

TEST(DiarizationScoring, ErrorRate) {
    struct Case {
        std::string name;
        Intervals reference;
        Intervals hypothesis;
        // Seconds left out on both sides of a reference boundary. A negative, NaN or infinite
        // value acts like 0.
        double collar;
        // The first four are seconds and der is a ratio: miss, false alarm and confusion added up,
        // over referenceSeconds. It can pass 1, as when 10 s missed and 10 s of false alarm over
        // 10 s of reference give 2. With no reference time it is 1 if there is false alarm and 0
        // if there is nothing at all.
        double referenceSeconds, miss, falseAlarm, confusion, der;
        // Reference name to hypothesis name. A speaker without a partner has no entry.
        Names mapping;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases{
        {"no collar", twoTurnsReference, twoTurnsHypothesis, 0, 20, 0, 0, 2, 0.1, {{"A", "s1"}, {"B", "s2"}}},
        {"collar 0.25", twoTurnsReference, twoTurnsHypothesis, 0.25, 19, 0, 0, 1.75, 1.75 / 19,
         {{"A", "s1"}, {"B", "s2"}}},
        {"negative collar is none", twoTurnsReference, twoTurnsHypothesis, -1, 20, 0, 0, 2, 0.1,
         {{"A", "s1"}, {"B", "s2"}}},
        {"undefined collar is none", twoTurnsReference, twoTurnsHypothesis, nan, 20, 0, 0, 2, 0.1,
         {{"A", "s1"}, {"B", "s2"}}},
        {"infinite collar is none", twoTurnsReference, twoTurnsHypothesis, inf, 20, 0, 0, 2, 0.1,
         {{"A", "s1"}, {"B", "s2"}}},
        {"best pairing, not the first", crossedReference, crossedHypothesis, 0, 27, 0, 0, 10, 10.0 / 27,
         {{"A", "y"}, {"B", "x"}}},
        {"empty hypothesis", twoTurnsReference, {}, 0, 20, 20, 0, 0, 1, {}},
        {"empty reference", {}, twoTurnsHypothesis, 0, 0, 0, 20, 0, 1, {}},
        {"nothing at all", {}, {}, 0.25, 0, 0, 0, 0, 0, {}},
        {"equal overlap goes to the first name", {{"A", 0, 10}}, {{"y", 0, 10}, {"x", 0, 10}}, 0, 10, 0, 10, 0, 1,
         {{"A", "x"}}},
        {"overlapping intervals of one speaker count once", {{"A", 0, 10}, {"A", 5, 15}}, {{"x", 0, 15}}, 0, 15, 0,
         0, 0, 0, {{"A", "x"}}},
        {"invalid intervals change nothing",
         {{"A", 0, 10}, {"B", nan, 5}, {"C", 0, inf}, {"D", 5, 5}, {"E", 6, 2}},
         {{"x", 0, 10}, {"z", -inf, 3}},
         0, 10, 0, 0, 0, 0, {{"A", "x"}}},
        {"hypothesis inside a collar is not false alarm", {{"A", 0, 10}}, {{"x", 0, 10}, {"y", 9.8, 10.2}}, 0.25, 9.5,
         0, 0, 0, 0, {{"A", "x"}}},
        {"speakers who never speak together stay unpaired", {{"A", 0, 10}}, {{"x", 20, 30}}, 0, 10, 10, 10, 0, 2, {}},
    };
    for (const auto& c : cases) {
        // Two hypothesis speakers at once count twice: against A alone for 10 s, x and y leave 10
        // s of false alarm even though x matches.
        const auto score = DiarizationScoring::der(c.reference, c.hypothesis, c.collar);
        EXPECT_DOUBLE_EQ(score.referenceSeconds, c.referenceSeconds) << c.name;
        EXPECT_DOUBLE_EQ(score.missSeconds, c.miss) << c.name;
        EXPECT_DOUBLE_EQ(score.falseAlarmSeconds, c.falseAlarm) << c.name;
        EXPECT_DOUBLE_EQ(score.confusionSeconds, c.confusion) << c.name;
        EXPECT_DOUBLE_EQ(score.der, c.der) << c.name;
        EXPECT_EQ(score.mapping, c.mapping) << c.name;
    }
}

TEST(DiarizationScoring, SpeakerCountsIgnoreInvalidIntervalsButNotEmptyOnes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 0.006-0.014 s holds no frame centre: B is counted, with no time, and its collars still apply.
    const auto score = DiarizationScoring::der({{"A", 0, 10}, {"B", 0.006, 0.014}, {"C", nan, 1}, {"D", 3, 2}},
                                               {{"x", 0, 10}, {"y", 4, 4}}, 0.25);
    // A and B count. C has a NaN start, D ends before it starts and y has no length, so none of
    // them adds a speaker.
    EXPECT_EQ(score.referenceSpeakers, 2);
    EXPECT_EQ(score.hypothesisSpeakers, 1);
    // B's collars reach frame 25 (centre 0.255 s, 0.249 s from 0.006 s), one past A's start collar.
    EXPECT_DOUBLE_EQ(score.referenceSeconds, 9.49);
    // Frames 0-50 fall to B's collars and 450-499 to A's, since the centre of frame 50 (0.505 s)
    // is 0.499 s from 0.006 s. That leaves 399 frames of 10 ms.
    const auto tiny = DiarizationScoring::der({{"A", 5, 10}, {"B", 0.006, 0.014}}, {{"x", 0, 10}}, 0.5);
    EXPECT_DOUBLE_EQ(tiny.falseAlarmSeconds, 3.99);  // 0-5 s less B's collars (0-0.5 s) and A's start collar (4.5-5 s)
}

TEST(DiarizationScoring, Agreement) {
    struct Case {
        std::string name;
        Intervals reference;
        Intervals hypothesis;
        double collar;
        // Share of the compared time on which the paired names disagree. It is absent, not 0, when
        // the two sides never speak at the same time, so that no overlap can't be read as full
        // agreement.
        std::optional<double> confusion;
        // Compared time is where both sides speak. Each side's own total counts a moment once
        // however many speakers it has: A 0-10 and B 5-10 s make 10 s, not 15.
        double compared, referenceSeconds, hypothesisSeconds;
        Names mapping;
    };
    const std::vector<Case> cases{
        {"collar 0.25", twoTurnsReference, twoTurnsHypothesis, 0.25, 1.75 / 19, 19, 19, 19,
         {{"A", "s1"}, {"B", "s2"}}},
        {"best pairing", crossedReference, crossedHypothesis, 0, 10.0 / 27, 27, 27, 27, {{"A", "y"}, {"B", "x"}}},
        {"empty hypothesis is not comparable", twoTurnsReference, {}, 0, std::nullopt, 0, 20, 0, {}},
        {"apart in time is not comparable", {{"A", 0, 10}}, {{"x", 20, 30}}, 0, std::nullopt, 0, 10, 10, {}},
        {"overlap counted once; one matched speaker agrees", {{"A", 0, 10}, {"B", 5, 10}}, {{"x", 0, 10}}, 0, 0.0, 10,
         10, 10, {{"A", "x"}}},
    };
    for (const auto& c : cases) {
        const auto result = DiarizationScoring::agreement(c.reference, c.hypothesis, c.collar);
        // Both sides must agree on whether a value exists before either is dereferenced below. A
        // failure here ends the whole test, so later rows do not run.
        ASSERT_EQ(result.confusion.has_value(), c.confusion.has_value()) << c.name;
        if (c.confusion) {
            EXPECT_DOUBLE_EQ(*result.confusion, *c.confusion) << c.name;
        }
        EXPECT_DOUBLE_EQ(result.comparedSeconds, c.compared) << c.name;
        EXPECT_DOUBLE_EQ(result.referenceSeconds, c.referenceSeconds) << c.name;
        EXPECT_DOUBLE_EQ(result.hypothesisSeconds, c.hypothesisSeconds) << c.name;
        EXPECT_EQ(result.mapping, c.mapping) << c.name;
    }
}

}  // namespace DiarizationScoringTests
}  // namespace auren

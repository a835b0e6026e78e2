/*
 * Checks how VoiceEnrollment::turnEmbeddings gives a turn its voice vector. The raw diarizer
 * segments first decide whether one diarizer speaker clearly holds the turn; then that speaker's
 * embedding windows are averaged, weighted by their overlap with the turn, and scaled to unit
 * length. A turn that fails either step gets no entry, so results must be matched by turn id and
 * not by position. The interval merging and the TurnRef conversions are tested on their own at the
 * end.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenSpeakers/Voices/VectorMath.hpp"
#include "AurenSpeakers/Voices/VoiceEnrollment.hpp"

namespace auren {
namespace VoiceEnrollmentTurnEmbeddingsTests {

using Segments = std::vector<RawDiarizationSegment>;

RawDiarizationSegment segment(std::string speaker, double start, double end) {
    return RawDiarizationSegment{std::move(speaker), start, end, std::nullopt};
}

EmbeddingWindow window(std::string speaker, double start, double end, std::vector<float> vector) {
    return EmbeddingWindow{std::move(speaker), start, end, FloatVector{std::move(vector)}};
}

// Windows of both speakers over the whole of 0-10 s.
std::vector<EmbeddingWindow> bothSpeakersWindows() {
    // The two vectors are orthogonal, so the result shows at once whose windows were used.
    return {window("A", 0, 10, {1, 0}), window("B", 0, 10, {0, 1})};
}

TEST(VoiceEnrollmentTurnEmbeddings, OneDiarizerSpeakerMustClearlyHoldTheTurn) {
    struct Case {
        std::string name;
        Segments segments;
        std::optional<std::vector<float>> vector;  // absent: no embedding
    };
    // The turn lasts 10 s, so each second is 10 % of it. The leader needs 60 %, and 60 itself is
    // enough. What the second speaker holds counts too, and not just the gap between them: 70
    // against 30 is refused with a lead of 40 points, while 60 against 25 passes with 35. Repeated
    // or touching segments of A cover 5 s together, which is half the turn. Invalid segments are
    // dropped whole; clipped to the turn instead, the B segment with the infinite end would cover
    // all of it.
    const std::vector<Case> cases{
        {"half and half", {segment("A", 0, 5), segment("B", 5, 10)}, std::nullopt},
        {"70 against 20", {segment("A", 0, 7), segment("B", 7, 9)}, std::vector<float>{1, 0}},
        {"70 against 30", {segment("A", 0, 7), segment("B", 7, 10)}, std::nullopt},
        {"exactly 60 against 25", {segment("A", 0, 6), segment("B", 6, 8.5)}, std::vector<float>{1, 0}},
        {"59 alone", {segment("A", 0, 5.9)}, std::nullopt},
        {"B dominant", {segment("B", 0, 8), segment("A", 8, 10)}, std::vector<float>{0, 1}},
        {"overlapping segments of A count once", {segment("A", 0, 5), segment("A", 0, 5), segment("B", 5, 10)},
         std::nullopt},
        {"touching segments of A count once", {segment("A", 0, 3), segment("A", 3, 5), segment("B", 5, 10)},
         std::nullopt},
        {"invalid segments ignored",
         {segment("A", 0, 8), segment("B", 9, 2), segment("B", std::numeric_limits<double>::quiet_NaN(), 10),
          segment("B", 0, std::numeric_limits<double>::infinity())},
         std::vector<float>{1, 0}},
    };
    for (const auto& c : cases) {
        const auto result = VoiceEnrollment::turnEmbeddings({TurnRef("T", 0, 10)}, c.segments, bothSpeakersWindows());
        // This stops the test on a wrong count, so result[0] is not read from an empty vector
        // below.
        ASSERT_EQ(result.size(), c.vector ? 1u : 0u) << c.name;
        if (!c.vector) continue;
        EXPECT_EQ(result[0].turnID, "T") << c.name;
        EXPECT_EQ(result[0].vector.values, *c.vector) << c.name;
        EXPECT_DOUBLE_EQ(result[0].speechSeconds, 10) << c.name << ": the whole turn, not the coverage";
    }
}

TEST(VoiceEnrollmentTurnEmbeddings, WindowsWeighedByTheirOverlapWithTheTurn) {
    // A holds the whole turn, which leaves the weighting of the windows as the one thing that
    // varies.
    const Segments segments{segment("A", 0, 100)};
    const std::vector<EmbeddingWindow> windows{
        window("A", 9, 11, {1, 0}),      // 1 s inside 10-14
        window("A", 11, 20, {0, 1}),     // 3 s inside
        window("A", 14, 16, {-1, 0}),    // touches the end only
        window("A", 0, 10, {-1, -1}),    // touches the start only
        window("A", 12, 12, {5, 5}),     // empty
        window("B", 10, 14, {-1, 0}),    // another diarizer speaker
    };
    const auto result = VoiceEnrollment::turnEmbeddings({TurnRef("T", 10, 14)}, segments, windows);
    ASSERT_EQ(result.size(), 1u);
    // The sum is 1 · [1, 0] + 3 · [0, 1] = [1, 3], about [0.316, 0.949] at unit length. Dividing
    // by the total weight would not change the direction. Weighing by the windows' full lengths, 2
    // s and 9 s, would give [2, 9] instead.
    const auto expected = VectorMath::normalized({1, 3});
    ASSERT_EQ(result[0].vector.values.size(), 2u);
    EXPECT_NEAR(result[0].vector.values[0], expected[0], 1e-6);
    EXPECT_NEAR(result[0].vector.values[1], expected[1], 1e-6);

    // A clearly holds this turn, but its window ends at 14 exactly where the turn begins. Touching
    // is no overlap, so there is nothing to average.
    EXPECT_TRUE(VoiceEnrollment::turnEmbeddings({TurnRef("T", 14, 16.5)}, segments, {window("A", 9, 14, {1, 0})})
                    .empty())
        << "no window of the dominant speaker overlaps";
}

TEST(VoiceEnrollmentTurnEmbeddings, TurnsInOrderAndBadTurnsLeftOut) {
    const Segments segments{segment("A", 0, 100)};
    const std::vector<EmbeddingWindow> windows{window("A", 0, 100, {3, 4})};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Turns without a positive, finite length are skipped. The others keep the given order, not
    // time order, and a repeated turn gets an embedding each time.
    const std::vector<TurnRef> turns{TurnRef("late", 50, 53),  TurnRef("zero", 5, 5),   TurnRef("reversed", 9, 8),
                                     TurnRef("nan", nan, 8),   TurnRef("early", 1, 2), TurnRef("late", 50, 53)};
    const auto result = VoiceEnrollment::turnEmbeddings(turns, segments, windows);
    std::vector<std::string> ids;
    for (const auto& e : result) ids.push_back(e.turnID);
    EXPECT_EQ(ids, (std::vector<std::string>{"late", "early", "late"}));
    // A single window is scaled to unit length as well: [3, 4] has length 5.
    EXPECT_EQ(result[0].vector.values, (std::vector<float>{0.6f, 0.8f}));
    // Without segments no speaker holds any turn, however well the windows cover it.
    EXPECT_TRUE(VoiceEnrollment::turnEmbeddings(turns, {}, windows).empty());
}

TEST(VoiceEnrollmentTurnEmbeddings, MergeIntervalsJoinsOverlappingAndTouching) {
    using Intervals = std::vector<std::pair<double, double>>;
    struct Case {
        std::string name;
        Intervals input;
        Intervals merged;
    };
    // The input may come in any order. "inside" needs the larger of the two ends: taking the end
    // of the interval that starts last would shrink 0-10 to 0-3. In "chain", 0-3, 3-5 and 4-7 grow
    // into 0-7, while 8-9 stays apart.
    const std::vector<Case> cases{
        {"empty", {}, {}},
        {"apart, out of order", {{5, 6}, {1, 2}}, {{1, 2}, {5, 6}}},
        {"touching", {{2, 3}, {0, 2}}, {{0, 3}}},
        {"inside", {{0, 10}, {2, 3}}, {{0, 10}}},
        {"chain", {{4, 7}, {0, 3}, {3, 5}, {8, 9}}, {{0, 7}, {8, 9}}},
    };
    for (const auto& c : cases) EXPECT_EQ(VoiceEnrollment::mergeIntervals(c.input), c.merged) << c.name;
}

TEST(VoiceEnrollmentTurnEmbeddings, TurnRefJSON) {
    const TurnRef ref("T1", 1.5, 4);
    // Keys come out in alphabetical order and a whole number keeps its ".0"; decoding also accepts
    // a plain 4 for the same value.
    EXPECT_EQ(AurenJSON::encode(ref, false), R"({"end":4.0,"id":"T1","start":1.5})");
    EXPECT_EQ(AurenJSON::decode<TurnRef>(R"({"id":"T1","start":1.5,"end":4})"), ref);
    // Each text lacks one of the three fields, and none of them has a default.
    for (const char* text : {R"({"start":1.5,"end":4})", R"({"id":"T1","end":4})", R"({"id":"T1","start":1.5})"}) {
        EXPECT_FALSE(AurenJSON::decodeIfValid<TurnRef>(text)) << text;
    }
    // The conversion keeps the id and the times; track and speaker do not survive it.
    const ProjectedTurn projected{.id = "T7", .track = "system", .start = 3, .end = 9, .speakerID = "S1"};
    EXPECT_EQ(TurnRef(projected), TurnRef("T7", 3, 9));
}

}  // namespace VoiceEnrollmentTurnEmbeddingsTests
}  // namespace auren

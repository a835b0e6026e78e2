/*
 * Checks the small value types of the projection. SpanWords::make turns word spans and a
 * transcript into a start, an end and a timing quality, or into nothing when one of the spans
 * cannot be measured. ProjectedSpeaker fills in its effective profile and its members when they
 * are not given, and ShortInterjection marks compare by case and speaker.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "AurenSpeakers/Projection/ProjectedSpeaker.hpp"
#include "AurenSpeakers/Projection/ShortInterjection.hpp"
#include "AurenSpeakers/Projection/SpanWords.hpp"

namespace auren {
namespace ProjectionRecordsTests {

// Offset and length are the same for each word, as the expectations here depend on the times
// alone.
TimedWord word(std::string text, double start, double end) {
    return TimedWord{std::move(text), start, end, 0, 1, std::nullopt};
}

// "m": measured words; "e": three words estimated over 10..13 s; "inf": a
// word with an infinite start; "m" again: a later segment of the same id.
Transcript transcript() {
    const double inf = std::numeric_limits<double>::infinity();
    Transcript t;
    TranscriptSegment measured;
    measured.id = "m";
    // The times are out of order by design: "b" ends at 1.8, before its start at 2.0, and "c"
    // starts earlier than "a". Taking the first word's start and the last word's end would give
    // 1.0 to 0.9.
    measured.words = {word("a", 1.0, 1.5), word("b", 2.0, 1.8), word("c", 0.5, 0.9)};
    TranscriptSegment estimated;
    estimated.id = "e";
    estimated.start = 10;
    estimated.end = 13;
    estimated.text = "one two three";
    TranscriptSegment infinite;
    infinite.id = "inf";
    infinite.words = {word("x", -inf, 1.0), word("y", 1.0, 2.0)};
    TranscriptSegment shadow;
    shadow.id = "m";
    shadow.words = {word("z", 100, 101)};
    // The order matters: the first segment of an ID is the one used, so the words at 100 s must
    // come last to stay out of the results.
    t.segments = {measured, estimated, infinite, shadow};
    return t;
}

TEST(SpanWords, MeasuresSpansOfEffectiveWords) {
    // One bad span voids the whole result, even after a sound one, and a range past the words is
    // refused, not clamped. In "measured", "b" counts as ending at 2.0, which beats 1.5 from "a".
    // In the mixed row the start 1.0 comes from the second span and the end 13 from the first, so
    // the order of spans does not set the bounds.
    const struct {
        std::string label;
        std::vector<WordSpan> spans;
        std::optional<SpanWords> expected;
    } cases[] = {
        {"no spans", {}, std::nullopt},
        {"first equals end", {{"m", 1, 1}}, std::nullopt},
        {"a later empty span", {{"m", 0, 1}, {"m", 2, 2}}, std::nullopt},
        {"negative first", {{"m", -1, 1}}, std::nullopt},
        {"past the words", {{"m", 0, 4}}, std::nullopt},
        {"unknown segment", {{"nope", 0, 1}}, std::nullopt},
        {"infinite start", {{"inf", 0, 2}}, std::nullopt},
        {"finite word of that segment", {{"inf", 1, 2}}, SpanWords{1.0, 2.0, WordTimingQuality::measured}},
        // Word b ends before it starts: its start counts as its end.
        {"measured", {{"m", 0, 2}}, SpanWords{1.0, 2.0, WordTimingQuality::measured}},
        {"earliest start anywhere", {{"m", 0, 3}}, SpanWords{0.5, 2.0, WordTimingQuality::measured}},
        {"estimated", {{"e", 0, 3}}, SpanWords{10, 13, WordTimingQuality::estimated}},
        {"two estimated, one measured", {{"e", 1, 3}, {"m", 0, 1}}, SpanWords{1.0, 13, WordTimingQuality::mixed}},
    };
    const Transcript t = transcript();
    // An infinite time matters just where a span covers it: 0..<2 of "inf" gives nothing, 1..<2 is
    // measured as usual.
    for (const auto& c : cases) EXPECT_EQ(SpanWords::make(c.spans, t), c.expected) << c.label;
}

ProjectedSpeaker speaker(std::optional<std::string> profileID) {
    return ProjectedSpeaker({.id = "S1",
                             .ordinal = 1,
                             .name = "Ada",
                             .label = "Ada",
                             .profileID = std::move(profileID),
                             .provenance = LabelProvenance::diarizer(),
                             .clusterIDs = {"mic:a"},
                             .talkSeconds = 12.5,
                             .turnCount = 3});
}

TEST(ProjectedSpeaker, DefaultsToItsOwnProfileAndItselfAsOnlyMember) {
    const auto linked = speaker("P1");
    EXPECT_EQ(linked.effectiveProfileID, std::optional<std::string>("P1"));
    EXPECT_EQ(linked.memberIDs, std::vector<std::string>{"S1"});
    EXPECT_EQ(speaker(std::nullopt).effectiveProfileID, std::nullopt);

    // Values given for the effective profile and the members win over the defaults, and the
    // speaker's own profileID stays absent: the effective one is not copied back to it.
    const ProjectedSpeaker joined({.id = "S1",
                                   .ordinal = 1,
                                   .name = "Ada",
                                   .label = "Ada (auto)",
                                   .provenance = LabelProvenance::recognized(0.3, RecognitionTier::likely),
                                   .isAutomatic = true,
                                   .effectiveProfileID = std::string("P2"),
                                   .memberIDs = std::vector<std::string>{"S1", "S4"}});
    EXPECT_EQ(joined.profileID, std::nullopt);
    EXPECT_EQ(joined.effectiveProfileID, std::optional<std::string>("P2"));
    EXPECT_EQ(joined.memberIDs, (std::vector<std::string>{"S1", "S4"}));
}

TEST(ShortInterjection, MarksAreEqualByCaseAndSpeaker) {
    EXPECT_EQ(ShortInterjection::hidden(), ShortInterjection::hidden());
    EXPECT_EQ(ShortInterjection::attached("A"), ShortInterjection::attached("A"));
    EXPECT_NE(ShortInterjection::attached("A"), ShortInterjection::attached("B"));
    EXPECT_NE(ShortInterjection::attached("A"), ShortInterjection::hidden());
    EXPECT_TRUE(ShortInterjection::hidden().isHidden());
    // Checked with ASSERT because the next check dereferences such a pointer. Each pointer is read
    // in the expression that creates its mark, while the temporary is still alive.
    ASSERT_NE(ShortInterjection::attached("A").attachedSpeakerID(), nullptr);
    EXPECT_EQ(*ShortInterjection::attached("A").attachedSpeakerID(), "A");
    EXPECT_EQ(ShortInterjection::hidden().attachedSpeakerID(), nullptr);
}

}  // namespace ProjectionRecordsTests
}  // namespace auren

/*
 * Runs deep transcript segments through the guards that take out labels, drop quiet segments
 * without support and cut repeat loops down to one segment. Small helpers build the heard and
 * recorded segments, and tables of cases go through Guards::apply, which returns the kept segments
 * and a count for each guard. One test looks straight at the sorted spans behind the quiet check,
 * and the last one sends a single list through the guards together to pin their order. Where a
 * table row carries a reason, it is printed when that row fails.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepTranscriptGuards.hpp"
#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepTranscriptReferenceWords.hpp"
#include "Support/RecordBuilders.hpp"

namespace auren {
namespace DeepTranscriptGuardsTests {

namespace Guards = DeepTranscriptGuards;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The default level of -20 lies above the -50 threshold of the quiet check, so tests about repeats
// and labels lose nothing to it even without a reference.
DeepHeardSegment heard(std::string track, double start, double end, std::string text, double level = -20) {
    return DeepHeardSegment{std::move(track), start, end, std::move(text), {}, level, false};
}

// A recorded segment with one timed word per entry, or, with no words, a
// segment of its own times.
TranscriptSegment recorded(std::optional<std::string> track, double start, double end, std::string text = "said",
                           std::vector<TimedWord> words = {}) {
    return testsupport::trackSegment(std::move(track), start, end, std::move(text), std::move(words));
}

// The text is the same for every word because only the times decide whether a word supports a
// quiet segment.
TimedWord timed(double start, double end) { return TimedWord{"said", start, end, 0, 4, std::nullopt}; }

TEST(DeepTranscriptGuards, NormalizedKeepsLettersMarksAndDigits) {
    struct Case {
        std::string text;
        std::string form;
    };
    // Whatever is dropped between two words leaves one space and the ends are trimmed, so "
    // THANK---YOU!! " gives "thank you". An e followed by a separate combining accent comes back
    // as the single composed letter, and the superscript two and the half sign stay as digits do,
    // while the plus sign goes.
    const Case cases[] = {
        {"Thank you.", "thank you"},  {"  THANK---YOU!! ", "thank you"}, {"...", ""},
        {"", ""},                     {"Rene\u0301 42", "ren\u00e9 42"}, {"x\u00b2 + \u00bd", "x\u00b2 \u00bd"},
    };
    for (const Case& c : cases) EXPECT_EQ(Guards::normalized(c.text), c.form) << c.text;
}

// A quiet segment on the microphone from 10 s to 12 s, against references.
TEST(DeepTranscriptGuards, AQuietSegmentNeedsAReferenceWordNearIt) {
    const std::string mic = "microphone";
    struct Case {
        double level;
        // Empty optional and empty list differ: the first reaches apply as a null pointer, the
        // second as a pointer to a list without segments.
        std::optional<std::vector<TranscriptSegment>> reference;
        bool kept;
        const char* why;
    };
    using Reference = std::vector<TranscriptSegment>;
    // The rows sit on both sides of a 0.5 s margin, which widens the segment to 9.5 to 12.5 s: a
    // word ending at 9.7 s touches that stretch and one ending at 9.4 s does not. In the row with
    // the early long word, the last word to start before 12.5 s ends at 4 s, so a check of that
    // word alone would miss the one from 0 to 20 s.
    const Case cases[] = {
        {-55, Reference{recorded(mic, 9, 10, "said", {timed(9.6, 9.7)})}, true, "a word ending 0.3 s before it"},
        {-55, Reference{recorded(mic, 9, 10, "said", {timed(9.0, 9.4)})}, false, "a word ending 0.6 s before it"},
        {-55, Reference{recorded(mic, 12.4, 13)}, true, "a segment starting 0.4 s after it"},
        {-55, Reference{recorded(mic, 12.6, 13)}, false, "a segment starting 0.6 s after it"},
        {-55, Reference{recorded(mic, 0, 30, "said", {timed(1, 2)})}, false,
         "the words count, not the segment's times"},
        {-55, Reference{recorded(std::nullopt, 11, 11.5)}, true, "an untracked segment supports every track"},
        {-55, Reference{recorded("system", 11, 11.5)}, false, "another track's words do not"},
        {-55, Reference{recorded(mic, 30, 31), recorded(std::nullopt, 11, 11.5)}, true,
         "its track has words elsewhere; an untracked one still supports it"},
        {-55, Reference{recorded(mic, 0, 20, "  \n ")}, false, "a blank segment supports nothing"},
        {-55, Reference{recorded(mic, 0, 20, "said", {timed(nan, 11)}), recorded(mic, nan, 11)}, false,
         "times that are not finite support nothing"},
        {-55, Reference{recorded(mic, 0, 5, "said", {timed(0, 20), timed(1, 2), timed(3, 4)})}, true,
         "an early long word still reaches it"},
        {-50, Reference{}, true, "at the threshold: kept without a test"},
        {-50.01, Reference{}, false, "just below: needs support"},
        {-50.01, std::nullopt, false, "no reference: every quiet segment goes"},
        {-20, std::nullopt, true, "loud enough without a reference"},
    };
    for (const Case& c : cases) {
        const auto result = Guards::apply({heard(mic, 10, 12, " Hello.", c.level)},
                                          c.reference ? &*c.reference : nullptr, "");
        EXPECT_EQ(result.kept.size(), c.kept ? 1u : 0u) << c.why;
        EXPECT_EQ(result.droppedSilent, c.kept ? 0 : 1) << c.why;
    }
}

TEST(DeepTranscriptGuards, TheSupportTestOfOneTrack) {
    // The two words are handed over out of order, so the starts below show that sorting took
    // place. The untracked segment has no timed words, so its own start of 3 stands in for them.
    const Guards::ReferenceWords reference(
        {recorded("microphone", 0, 0, "a b", {timed(5, 6), timed(1, 2)}), recorded(std::nullopt, 3, 4)});
    ASSERT_TRUE(reference.tracks.contains("microphone"));
    const auto& spans = reference.tracks.at("microphone");
    EXPECT_EQ(spans.starts, (std::vector<double>{1, 5})) << "sorted by start";
    // The ends rise together with the starts here, so reach holds just the two ends.
    EXPECT_EQ(spans.reach, (std::vector<double>{2, 6}));
    EXPECT_EQ(reference.untracked.starts, (std::vector<double>{3}));
    // The spans are 1 to 2 and 5 to 6, with a margin of 0.5. A stretch from 2.4 reaches back to
    // 1.9 and touches the first span; one from 2.6 reaches back only to 2.1. Then its end decides:
    // 4.4 reaches 4.9 and misses the second span, 4.5 reaches exactly 5, and touching counts.
    EXPECT_TRUE(spans.supports(2.4, 3, 0.5));
    EXPECT_FALSE(spans.supports(2.6, 4.4, 0.5));
    EXPECT_TRUE(spans.supports(2.6, 4.5, 0.5));
    EXPECT_FALSE(spans.supports(0, 0.4, 0.5)) << "nothing starts early enough";
    // Spans without entries must answer false and not look for a last start that does not exist.
    EXPECT_FALSE(Guards::ReferenceWords::Spans{}.supports(0, 100, 0.5));
}

struct RepeatCase {
    std::vector<DeepHeardSegment> segments;
    std::vector<std::size_t> kept;  // indices into segments
    const char* why;
};

TEST(DeepTranscriptGuards, RepeatLoopsKeepTheirFirstSegment) {
    const std::string mic = "microphone";
    const std::string sys = "system";
    // Each segment lasts 2 s, so the gap between neighbours is the difference of their starts less
    // 2: starts of 3 and 10.5 leave 5.5 s, starts of 3 and 10 leave exactly 5 s.
    const auto mics = [&](std::vector<double> starts, std::string text = "Thank you.") {
        std::vector<DeepHeardSegment> result;
        for (const double start : starts) result.push_back(heard(mic, start, start + 2, text));
        return result;
    };
    // The other segment goes to the end of the list whatever its start, so it has index 3 in the
    // rows below and the guard has to find the time order itself.
    const auto with = [](std::vector<DeepHeardSegment> segments, DeepHeardSegment other) {
        segments.push_back(std::move(other));
        return segments;
    };
    // A loop takes at least three segments. Kept segments come back in the order they were passed,
    // not in time order: in the row with two interleaved tracks the microphone's earliest is index
    // 2 and the system's is index 1, and the result is 1, 2.
    const RepeatCase cases[] = {
        {{heard(mic, 0, 2, "Thank you."), heard(mic, 3, 5, "thank you"), heard(mic, 6, 8, "Thank you!"),
          heard(mic, 9, 11, "THANK YOU")},
         {0},
         "four spellings of one sentence within 5 s of each other"},
        {mics({0, 3}), {0, 1}, "a run of two is no loop"},
        {mics({0, 3, 10.5}), {0, 1, 2}, "a 5.5 s gap breaks the run"},
        {mics({0, 3, 10}), {0}, "a gap of exactly 5 s does not"},
        {with(mics({0, 3, 6}), heard(sys, 1, 2, "Something else")), {0, 1, 2, 3},
         "another track's different text between the first and second breaks the run"},
        {with(mics({0, 3, 6}), heard(sys, 1, 2, "Thank you")), {0, 3}, "another track's same text does not"},
        {with(mics({0, 3, 6}), heard(sys, 0, 1, "Something else")), {0, 3},
         "another track's text starting together with the earlier one is not between"},
        {with(mics({0, 3, 6}), heard(mic, 1, 2, "Something else")), {0, 1, 2, 3},
         "the track's own different text breaks the run"},
        {mics({0, 3, 6}, "..."), {0, 1, 2}, "text that normalises to nothing never runs"},
        {{heard(mic, 0, 2, "Okay"), heard(mic, 2.5, 3, "?"), heard(mic, 3, 5, "Okay"), heard(mic, 6, 8, "Okay")},
         {0, 1, 2, 3},
         "nor joins a run"},
        {{heard(mic, 6, 8, "Okay"), heard(sys, 1, 2, "Okay"), heard(mic, 0, 2, "Okay"), heard(sys, 3, 4, "Okay"),
          heard(mic, 3, 5, "Okay"), heard(sys, 5, 6, "Okay")},
         {1, 2},
         "runs are found per track in time order; the earliest of each stays"},
        {{heard(mic, 0, 2, "Okay"), heard(mic, nan, 2, "Okay"), heard(mic, 3, 5, "Okay"), heard(mic, 6, 8, "Okay")},
         {0, 1},
         "a start that is not a number sorts last and joins nothing"},
        {mics({0, 3, 6, 20, 23, 26, 29}), {0, 3}, "two loops"},
        {{}, {}, "nothing"},
    };
    for (const RepeatCase& c : cases) {
        const auto result = Guards::apply(c.segments, nullptr, "");
        std::vector<DeepHeardSegment> expected;
        for (const std::size_t i : c.kept) expected.push_back(c.segments[i]);
        EXPECT_EQ(result.kept.size(), expected.size()) << c.why;
        // Stops at the shorter list, so a wrong size, already reported above, does not become a
        // read past the end.
        for (std::size_t i = 0; i < std::min(result.kept.size(), expected.size()); ++i) {
            EXPECT_EQ(result.kept[i].track, expected[i].track) << c.why << " #" << i;
            EXPECT_EQ(result.kept[i].text, expected[i].text) << c.why << " #" << i;
            // NaN never equals itself, so the row with a start that is not a number needs the
            // second half of this condition.
            EXPECT_TRUE(result.kept[i].start == expected[i].start ||
                        (std::isnan(result.kept[i].start) && std::isnan(expected[i].start)))
                << c.why << " #" << i;
        }
        EXPECT_EQ(result.droppedRepeats, static_cast<int>(c.segments.size() - c.kept.size())) << c.why;
        EXPECT_EQ(result.droppedSilent, 0) << c.why;
    }
}

TEST(DeepTranscriptGuards, TheGuardsRunInOrderAndCountApart) {
    const std::string mic = "microphone";
    // The first segment loses two labels and the third is one label and nothing else, which makes
    // three. The segment at -70 is quiet and has no reference. That leaves "Thank you." at 0, 3
    // and 9 s; the gap from 5 to 9 s is 4 s, so the three form one run and two of them go.
    const std::vector<DeepHeardSegment> segments{
        heard(mic, 0, 2, "Alice Smith: Bob Jones: Thank you."),
        heard(mic, 3, 5, "Thank you."),
        heard(mic, 5, 5.5, "Alice Smith:"),
        heard(mic, 6, 8, "Thank you.", -70),
        heard(mic, 9, 11, "Thank you."),
        heard(mic, 20, 22, "Carry on."),
    };
    const auto result = Guards::apply(segments, nullptr, "Weekly sync. Alice Smith, Bob Jones.");
    EXPECT_EQ(result.droppedLabels, 3) << "labels are counted, not segments; a label-only segment goes uncounted";
    EXPECT_EQ(result.droppedSilent, 1);
    EXPECT_EQ(result.droppedRepeats, 2)
        << "the label-only and the quiet segments are gone before repeats are sought, so they neither break the run "
           "nor count in it";
    ASSERT_EQ(result.kept.size(), 2u);
    // The segment has no timed words, so its times stay 0 to 2 although the text got shorter.
    EXPECT_EQ(result.kept[0], heard(mic, 0, 2, "Thank you.")) << "labels taken out of the kept text";
    EXPECT_EQ(result.kept[1], segments[5]);
}

}  // namespace DeepTranscriptGuardsTests
}  // namespace auren

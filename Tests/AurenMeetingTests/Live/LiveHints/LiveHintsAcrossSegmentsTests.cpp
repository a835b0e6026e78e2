/*
 * Exercises replacing, or merely marking, a phrase whose words run over several transcript
 * segments. The sharing of words by weight is checked first, because it explains the text expected
 * in each segment later. The other tests build a transcript with segmentsOf, lay a match over it
 * with wholeSegments, pass both to applyingAcrossSegments and compare the outcome. A refusal comes
 * back as an empty optional, a success as a transcript whose fixes record what was heard.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenMeeting/Live/LiveHints/LiveHintsAcrossSegments.hpp"
#include "LiveHintsTestSupport.hpp"

namespace auren {
namespace LiveHintsAcrossSegmentsTests {

using LiveHints::Match;
using livehintstests::heardSegment;
using livehintstests::transcriptOf;
using Words = std::vector<livehintstests::HeardWord>;
using Fixes = std::vector<TranscriptWordFix>;
const TranscriptWordFixKind live = TranscriptWordFixKind::liveCorrection;

// The expected values follow from rounding the running total of the weights, not each share alone.
// For "a b" with {1, 1, 1} the cuts fall at 2/3, rounded to 1, then 4/3, rounded to 1, then 2, so
// the middle part is empty. For four words they fall at 1, 3 and 4, which gives the middle part
// two words. Rounding each share alone could lose or repeat a word.
TEST(LiveHintsAcrossSegments, DividedSharesTheCountedWordsByWeight) {
    struct Case {
        const char* text;
        std::vector<std::int64_t> weights;
        std::vector<std::string> expected;
    };
    // An empty weight list, or one holding a zero or negative weight, gives no parts at all. Empty
    // text with valid weights still gives one empty string per weight, so callers can tell the two
    // apart. Runs of spaces and tabs come back as single spaces.
    const std::vector<Case> cases{
        {"We will, meet tomorrow", {1, 3}, {"We", "will, meet tomorrow"}},
        {"one  two\tthree", {2, 1}, {"one two", "three"}},
        {"Hi", {1, 3}, {"", "Hi"}},
        {"Hi", {2, 2}, {"Hi", ""}},  // a half goes up
        {"a b", {1, 1, 1}, {"a", "", "b"}},
        {"a b c d", {1, 1, 1}, {"a", "b c", "d"}},
        {"\u2014 a \u2014 b", {1, 1}, {"\u2014 a \u2014", "b"}},  // marks stay with the word before them
        {"\u2014 \u2026", {1, 1}, {"\u2014 \u2026", ""}},
        {"", {1, 1}, {"", ""}},
        {"Hi", {}, {}},
        {"Hi", {1, 0}, {}},
        {"Hi", {-1, 2}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(LiveHints::divided(c.text, c.weights), c.expected) << c.text;
}

// Segments "s1", "s2", ... of the given words, each word 0.5 s, one after the
// other with 0.2 s between segments.
Transcript segmentsOf(const std::vector<std::vector<std::string>>& texts) {
    std::vector<TranscriptSegment> segments;
    double at = 0;
    for (std::size_t s = 0; s < texts.size(); ++s) {
        Words words;
        for (const auto& text : texts[s]) {
            words.push_back({text, at, at + 0.5});
            at += 0.5;
        }
        segments.push_back(heardSegment("s" + std::to_string(s + 1), words));
        at += 0.2;
    }
    return transcriptOf(std::move(segments));
}

// A match over all words of each of the transcript's segments.
Match wholeSegments(const Transcript& transcript) {
    // The transcript needs at least one segment, since front() and back() are undefined on an
    // empty vector. The word count doubles as the token count, which fits only while each given
    // word yields exactly one token; a lone dash would break that.
    Match match;
    for (std::size_t s = 0; s < transcript.segments.size(); ++s) {
        const auto count = static_cast<std::int64_t>(transcript.segments[s].words.size());
        match.parts.push_back({static_cast<std::int64_t>(s), {0, count}, count});
    }
    match.start = transcript.segments.front().start;
    match.end = transcript.segments.back().end;
    return match;
}

struct PartResult {
    std::string text;
    // nullopt stands for a segment without any fix list and does not compare equal to an empty
    // list.
    std::optional<Fixes> fixes;
};

void expectParts(const std::optional<Transcript>& result, const std::vector<PartResult>& expected,
                 const char* what) {
    // A failed ASSERT leaves only this helper, not the calling test, so a caller that goes on to
    // read the result has to check it again.
    ASSERT_TRUE(result) << what;
    ASSERT_EQ(result->segments.size(), expected.size()) << what;
    for (std::size_t s = 0; s < expected.size(); ++s) {
        EXPECT_EQ(result->segments[s].text, expected[s].text) << what << ", segment " << s;
        EXPECT_EQ(result->segments[s].fixes, expected[s].fixes) << what << ", segment " << s;
    }
}

// A fix holds the half-open range of words now shown, the heard text, the kind and the number of
// heard words. In the last case "a b" over three equal segments leaves the middle one empty, so
// its "y" has no shown word to hang on and joins the next fix as "y z", count 2. In the case
// before, nothing follows, so "oh" joins the fix in front.
TEST(LiveHintsAcrossSegments, ReplacingKeepsEveryHeardWordInSomeFix) {
    struct Case {
        const char* what;
        std::vector<std::vector<std::string>> heard;
        std::string replacement;
        std::vector<PartResult> expected;
    };
    const std::vector<Case> cases{
        {"2 + 1 tokens: each segment its share of both texts",
         {{"won", "too"}, {"tree"}},
         "one two three",
         {{"one two", Fixes{{0, 2, "won too", live, 2}}}, {"three", Fixes{{0, 1, "tree", live, 1}}}}},
        {"1 + 1 tokens, one word: the second's heard words join the first fix",
         {{"hell"}, {"oh"}},
         "hello",
         {{"hello", Fixes{{0, 1, "hell oh", live, 2}}}, {"", std::nullopt}}},
        {"1 + 1 + 1 tokens, two words: the middle's heard words move forward",
         {{"x"}, {"y"}, {"z"}},
         "a b",
         {{"a", Fixes{{0, 1, "x", live, 1}}}, {"", std::nullopt}, {"b", Fixes{{0, 1, "y z", live, 2}}}}},
    };
    for (const auto& c : cases) {
        const Transcript transcript = segmentsOf(c.heard);
        const Transcript before = transcript;
        std::string heard;
        for (const auto& segment : transcript.segments) heard += (heard.empty() ? "" : " ") + segment.text;
        const auto result = LiveHints::applyingAcrossSegments(wholeSegments(transcript), c.replacement, heard, heard,
                                                              transcript, false);
        expectParts(result, c.expected, c.what);
        // The edit must arrive in the returned transcript alone; the one passed in stays as it
        // was.
        EXPECT_EQ(transcript, before) << c.what;
        if (result) {
            // A segment that received no text stays in the list but must lose its words too, or
            // they would point into an empty string.
            EXPECT_TRUE(result->segments[1].words.empty() == c.expected[1].text.empty()) << c.what;
        }
    }
}

// One review fix in any part refuses the whole match, whether it sits in the last segment (edited)
// or the first (reverted), and in both modes, so a person's own correction is not overwritten.
TEST(LiveHintsAcrossSegments, ReviewEditsAndShortMatchesAreRefused) {
    Transcript edited = segmentsOf({{"we", "will"}, {"meet"}});
    edited.segments[1].fixes = Fixes{{0, 1, "meat", TranscriptWordFixKind::reviewEdit, 1}};
    Transcript reverted = segmentsOf({{"we", "will"}, {"meet"}});
    reverted.segments[0].fixes = Fixes{{1, 2, "wheel", TranscriptWordFixKind::reviewRevert, 1}};
    for (const bool markingOnly : {false, true}) {
        for (const auto* transcript : {&edited, &reverted}) {
            EXPECT_FALSE(LiveHints::applyingAcrossSegments(wholeSegments(*transcript), "we will meet",
                                                           "we will meet", "we will meet", *transcript, markingOnly))
                << markingOnly;
        }
    }
    // A match with a single part is refused even though its replacement differs from the heard
    // text.
    const Transcript one = segmentsOf({{"we", "will"}});
    EXPECT_FALSE(LiveHints::applyingAcrossSegments(wholeSegments(one), "we shall", "we will", "we will", one, false));
    // A part whose words lie outside the text.
    Transcript broken = segmentsOf({{"we"}, {"meet"}});
    // Nine units from the start of "meet" run past its four, so the word's range cannot be cut out
    // of the text.
    broken.segments[1].words[0].utf16Length = 9;
    EXPECT_FALSE(LiveHints::applyingAcrossSegments(wholeSegments(broken), "we meet", "we meet", "we meet", broken,
                                                   false));
}

// In this mode the text stays as shown and the fix stores those same words as heard, one fix per
// segment.
TEST(LiveHintsAcrossSegments, MarkingOnlyMarksWhatEachSegmentShows) {
    const Transcript shown = segmentsOf({{"one", "two"}, {"three"}});
    const auto marked = LiveHints::applyingAcrossSegments(wholeSegments(shown), "one two three", "one two three",
                                                          "one two three", shown, true);
    expectParts(marked, {{"one two", Fixes{{0, 2, "one two", live, 2}}}, {"three", Fixes{{0, 1, "three", live, 1}}}},
                "marks");
    // Marking again changes nothing.
    EXPECT_EQ(LiveHints::applyingAcrossSegments(wholeSegments(*marked), "one two three", "one two three",
                                                "one two three", *marked, true),
              marked);

    // Shown with extra spaces: still the same words.
    Transcript spaced = shown;
    spaced.segments[0] = heardSegment("s1", Words{{"one", 0, 0.5}, {"two", 0.5, 1.0}});
    spaced.segments[0].text = "one   two";
    // "two" now starts after three letters and three spaces; the old offset 4 would cover two
    // spaces and a "t". The fix still stores "one two" with a single space.
    spaced.segments[0].words[1].utf16Offset = 6;
    const auto spacedMarked = LiveHints::applyingAcrossSegments(wholeSegments(spaced), "one two three",
                                                                "one two three", "one two three", spaced, true);
    expectParts(spacedMarked,
                {{"one   two", Fixes{{0, 2, "one two", live, 2}}}, {"three", Fixes{{0, 1, "three", live, 1}}}},
                "extra spaces");

    // A part showing another word: nothing.
    const Transcript other = segmentsOf({{"one", "two"}, {"four"}});
    // The first segment agrees, yet it is not marked on its own: one differing part turns down the
    // whole match.
    EXPECT_FALSE(LiveHints::applyingAcrossSegments(wholeSegments(other), "one two three", "one two three",
                                                   "one two three", other, true));
}

}  // namespace LiveHintsAcrossSegmentsTests
}  // namespace auren

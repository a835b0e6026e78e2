/*
 * Checks the path from a hint's text to the characters shown for it. Tokens decide which words are
 * equal, locatedMatch picks a place in the transcript by track, identity and time, and the range
 * functions turn the matched words into UTF-16 ranges that may take in nearby punctuation. The
 * tests share no state: each builds its own segments, and most run a table of cases that gives the
 * expected place or nullopt.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenMeeting/Live/LiveHints/LiveHintsLocating.hpp"
#include "LiveHintsTestSupport.hpp"

namespace auren {
namespace LiveHintsLocatingTests {

using LiveHints::Match;
using livehintstests::hintAt;
using livehintstests::placedSegment;
using livehintstests::heardSegment;
using livehintstests::transcriptOf;
using livehintstests::unitsText;
using Words = std::vector<livehintstests::HeardWord>;
using Parts = std::vector<Match::Part>;

// Whitespace separates tokens, while other dropped marks leave no gap, so "well-known" becomes one
// token. A curly apostrophe is kept as it is and not turned into a straight one, so the two
// spellings of "it's" are different tokens. Accents are likewise kept in the form given, composed
// or combining.
TEST(LiveHintsLocating, TokensKeepLettersNumbersAndApostrophes) {
    struct Case {
        const char* text;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {"Well, it's", {"well", "it's"}},
        {"  —  ", {}},
        {"?!", {}},
        {"well-known", {"wellknown"}},
        {"It\u2019s 42%", {"it\u2019s", "42"}},
        {"\u00C9T\u00C9\tCaf\u00E9!\nNo.", {"\u00E9t\u00E9", "caf\u00E9", "no"}},
        {"e\u0301te\u0301", {"e\u0301te\u0301"}},  // combining marks stay with their letters
    };
    for (const auto& c : cases) EXPECT_EQ(LiveHints::tokens(c.text), c.expected) << c.text;
}

// A part is the segment's index, a half-open word range and the number of tokens matched. The
// heard word is "its" without an apostrophe, which is why "ITS" matches and "it's" does not.
TEST(LiveHintsLocating, FindsTheTextOnlyWhereItsTokensStandOnTheHintsTrack) {
    const auto mic = heardSegment("s1", Words{{"Hello", 1.0, 1.4}, {"its", 1.4, 1.8}, {"world.", 1.8, 2.2}});
    // A missing track counts as "mic", so this copy must still match a microphone hint.
    auto untracked = mic;
    untracked.track = std::nullopt;
    auto system = mic;
    system.track = "system";
    struct Case {
        const char* what;
        TranscriptSegment segment;
        std::string track;
        std::string text;
        std::optional<Parts> expected;
    };
    const std::vector<Case> cases{
        {"same track", mic, "mic", "hello", Parts{{0, {0, 1}, 1}}},
        {"punctuation and case do not count", mic, "mic", "Hello,   ITS world", Parts{{0, {0, 3}, 3}}},
        {"a segment without a track is the microphone's", untracked, "mic", "world", Parts{{0, {2, 3}, 1}}},
        {"a system hint never matches microphone words", mic, "system", "hello", std::nullopt},
        {"a microphone hint never matches system words", system, "mic", "hello", std::nullopt},
        {"the apostrophe stays in the token", mic, "mic", "it's", std::nullopt},
        {"text of punctuation only", mic, "mic", "?!", std::nullopt},
        {"more words than the transcript has", mic, "mic", "hello its world again", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto transcript = transcriptOf({c.segment});
        // The hint names segment "live-1" while the transcript holds "s1", so a find can come only
        // from the search by text and time, and exactID stays false. The words looked for are
        // those passed last, not the hint's "x".
        const auto found = LiveHints::locatedMatch(hintAt("x", 1.0, 2.0, "live-1", 0, 1, c.track), transcript, c.text);
        // Stops before the dereference below if just one side has a value.
        ASSERT_EQ(found.has_value(), c.expected.has_value()) << c.what;
        if (found) {
            EXPECT_EQ(found->match.parts, *c.expected) << c.what;
            EXPECT_FALSE(found->exactID) << c.what;
        }
    }
}

TEST(LiveHintsLocating, RanksRepeatedWordsByOverlapThenMidpointThenOrder) {
    // The hint runs from 10 to 11; each case says "go now" twice, both times
    // within a second of it.
    struct Case {
        const char* what;
        double first;   // start of the first "go now" (each word 0.25 s)
        double second;  // start of the second
        double expectedStart;
    };
    // The hint's midpoint is 10.5. In the second case the phrases' midpoints are 9.0 and 11.5, so
    // distances 1.5 and 1.0 favour the later one. In the third they are 9.25 and 11.75, both 1.25
    // away, and order decides. In the last both overlap by 0.5, but the second is centred exactly
    // on 10.5. Times in quarters are exact in binary, so the ties are real ties.
    const std::vector<Case> cases{
        {"the longer overlap wins over the earlier place", 9.25, 10.5, 10.5},
        {"no overlap either way: the nearer midpoint", 8.75, 11.25, 11.25},
        {"equal midpoints: the earlier place", 9.0, 11.5, 9.0},
        {"equal overlap inside the hint: the nearer midpoint", 10.0, 10.25, 10.25},
    };
    for (const auto& c : cases) {
        const auto transcript = transcriptOf(
            {heardSegment("s1", Words{{"go", c.first, c.first + 0.25}, {"now", c.first + 0.25, c.first + 0.5}}),
             heardSegment("s2", Words{{"go", c.second, c.second + 0.25}, {"now", c.second + 0.25, c.second + 0.5}})});
        const auto found = LiveHints::locatedMatch(hintAt("go now", 10.0, 11.0), transcript, "go now");
        ASSERT_TRUE(found) << c.what;
        EXPECT_EQ(found->match.start, c.expectedStart) << c.what;
    }
}

// The hint names words 1 to 3 of "live-1", which end at 16.5, 3.5 s before the hint begins. They
// still win over the words in "s2" that fill the hint's time completely, because segment and word
// range identify them.
TEST(LiveHintsLocating, TheHintsOwnWordsWinAndAreFoundHoweverFarTheyMoved) {
    const auto own = heardSegment("live-1", Words{{"so", 15.0, 15.5}, {"hello", 15.5, 16.0}, {"there", 16.0, 16.5}});
    const auto near = heardSegment("s2", Words{{"hello", 20.0, 21.0}, {"there", 21.0, 22.0}});
    const auto transcript = transcriptOf({own, near});

    const auto exact = LiveHints::locatedMatch(hintAt("hello there", 20.0, 22.0, "live-1", 1, 3), transcript,
                                               "hello there");
    ASSERT_TRUE(exact);
    EXPECT_TRUE(exact->exactID);
    EXPECT_EQ(exact->match, (Match{Parts{{0, {1, 3}, 2}}, 15.5, 16.5}));
    // No shared time is needed for an exact find, so an overlap of zero must not be read as a
    // failure.
    EXPECT_EQ(exact->overlap, 0.0);

    // Another word range of the same segment is no longer the hint's own.
    const auto shifted = LiveHints::locatedMatch(hintAt("hello there", 25.0, 26.0, "live-1", 0, 2), transcript,
                                                 "hello there");
    // Words 0 to 2 are "so hello", so identity no longer helps and the time limit applies. The
    // nearer "hello there" ends at 22.0, 3 s before this hint starts, and is too far away.
    EXPECT_FALSE(shifted);
}

TEST(LiveHintsLocating, AcceptsPlacesWithinOneSecondOfTheHintAndSeamsOfAtMostOneSecond) {
    // The hint runs from 10 to 11.
    struct Case {
        const char* what;
        std::vector<TranscriptSegment> segments;
        std::string text;
        std::optional<Parts> expected;
    };
    // Builds a half-second word by its end, the time that is measured against the hint's start at
    // 10.
    const auto before = [](double end) { return heardSegment("s1", Words{{"meet", end - 0.5, end}}); };
    // Both limits include exactly 1 s. In the 1.5 s case each word alone is near enough to the
    // hint, so only the pause from 10.5 to 12.0 refuses it. A dash without a token is left out of
    // a part when it stands at a seam, giving {1, 2}, but is covered when it lies between matched
    // words, giving {0, 3} with two tokens.
    const std::vector<Case> cases{
        {"ending exactly 1 s before the hint", {before(9.0)}, "meet", Parts{{0, {0, 1}, 1}}},
        {"ending 1.01 s before the hint", {before(8.99)}, "meet", std::nullopt},
        {"starting exactly 1 s after the hint", {heardSegment("s1", Words{{"meet", 12.0, 12.5}})}, "meet",
         Parts{{0, {0, 1}, 1}}},
        {"a seam at a pause of exactly 1 s",
         {heardSegment("s1", Words{{"we", 9.5, 10.0}, {"will", 10.0, 10.5}}),
          heardSegment("s2", Words{{"\u2014", 11.5, 11.5}, {"meet", 11.5, 12.0}})},
         "will meet", Parts{{0, {1, 2}, 1}, {1, {1, 2}, 1}}},
        {"a seam at a pause of 1.5 s",
         {heardSegment("s1", Words{{"we", 9.5, 10.0}, {"will", 10.0, 10.5}}),
          heardSegment("s2", Words{{"meet", 12.0, 12.5}})},
         "will meet", std::nullopt},
        {"words without a token inside one segment",
         {heardSegment("s1", Words{{"will", 10.0, 10.3}, {"\u2014", 10.3, 10.4}, {"meet", 10.4, 10.8}})},
         "will meet", Parts{{0, {0, 3}, 2}}},
    };
    for (const auto& c : cases) {
        const auto found = LiveHints::locatedMatch(hintAt("x", 10.0, 11.0), transcriptOf(c.segments), c.text);
        ASSERT_EQ(found.has_value(), c.expected.has_value()) << c.what;
        if (found) {
            EXPECT_EQ(found->match.parts, *c.expected) << c.what;
        }
    }
}

// The range covers at least the given words. It is first widened to a stretch equal to the
// expected text, ignoring case and outer spaces; failing that, only marks directly touching the
// words are added.
TEST(LiveHintsLocating, CharacterRangeFindsTheExpectedTextAroundTheWords) {
    struct Case {
        const char* what;
        TranscriptSegment segment;
        HalfOpenRange words;
        std::string expected;
        std::optional<std::string> shown;
    };
    // Words are placed by UTF-16 offset and length. The "!" at 11 belongs to no word, so it can be
    // shown only by widening 6 to 11 into 6 to 12.
    const auto hello = placedSegment("s", "Hello world! Bye", {{0, 5}, {6, 5}, {13, 3}});
    // The emoji takes two units, so "Hello" starts at 3; counting characters would put every word
    // one unit too early.
    const auto emoji = placedSegment("s", "\U0001F600 Hello world! Bye", {{3, 5}, {9, 5}, {16, 3}});
    const auto parens = placedSegment("s", "Hello (world) bye", {{0, 5}, {7, 5}, {14, 3}});
    const auto dots = placedSegment("s", "Hello world .. bye", {{0, 5}, {6, 5}, {15, 3}});
    const auto quoted = placedSegment("s", "Say \u00ABworld\u00BB now", {{0, 3}, {5, 5}, {12, 3}});
    const auto spaced = placedSegment("s", "Say \u00AB world now", {{0, 3}, {6, 5}, {12, 3}});
    const std::vector<Case> cases{
        {"the window that shows the text, ignoring case", hello, {1, 2}, "World!", "world!"},
        {"the words alone", hello, {1, 2}, "  world ", "world"},
        {"offsets in UTF-16 units", emoji, {1, 2}, "WORLD!", "world!"},
        {"a window reaching both ways", parens, {1, 2}, "(world)", "(world)"},
        {"no equal window: trailing marks stop at a space", dots, {1, 2}, "world.", "world"},
        {"no equal window: the marks next to the words", quoted, {1, 2}, "\u00ABworld.", "\u00ABworld\u00BB"},
        {"no equal window: a space stops the marks", spaced, {1, 2}, "\u00ABworld", "world"},
        {"a text shorter than the words", hello, {0, 2}, "hello", "Hello world"},
        {"two words", hello, {0, 2}, "hello world!", "Hello world!"},
        {"an empty word range", hello, {1, 1}, "world", std::nullopt},
        {"a word range past the last word", hello, {2, 4}, "bye", std::nullopt},
        {"a negative word range", hello, {-1, 1}, "hello", std::nullopt},
        {"the last word placed past the text", placedSegment("s", "Hello world", {{0, 5}, {6, 9}}), {0, 2},
         "hello world", std::nullopt},
        {"a word placed before the text", placedSegment("s", "Hello world", {{-1, 5}, {6, 5}}), {0, 1}, "hello",
         std::nullopt},
    };
    for (const auto& c : cases) {
        const auto range = LiveHints::characterRange(c.words, c.expected, c.segment);
        ASSERT_EQ(range.has_value(), c.shown.has_value()) << c.what;
        if (range) {
            EXPECT_EQ(unitsText(c.segment, *range), *c.shown) << c.what;
        }
    }
}

// Unlike the fallback in characterRange, this steps over spaces to reach a mark, yet the new end
// is set at the last mark found, not at a space.
TEST(LiveHintsLocating, ExpandingBoundaryMarksLooksPastSpacesButNeverEndsOnOne) {
    struct Case {
        const char* what;
        std::string text;
        HalfOpenRange range;
        bool leading;
        bool trailing;
        HalfOpenRange expected;
    };
    // In "Hello , world ! Next" the word covers 8 to 13; the comma at 6 and the "!" at 14 widen it
    // to 6 to 15, leaving the spaces at 5 and 15 outside. The last case shows that an emoji counts
    // as a mark. An end that splits a surrogate pair or separates a letter from its combining
    // accent leaves the range as given.
    const std::vector<Case> cases{
        {"trailing marks after a space", "Hello world .. bye", {6, 11}, false, true, {6, 14}},
        {"both ways", "Hello , world ! Next", {8, 13}, true, true, {6, 15}},
        {"leading only", "Hello , world ! Next", {8, 13}, true, false, {6, 13}},
        {"trailing only", "Hello , world ! Next", {8, 13}, false, true, {8, 15}},
        {"only spaces around: unchanged", "Hello world bye", {6, 11}, true, true, {6, 11}},
        {"at both ends of the text", "(hi)", {1, 3}, true, true, {0, 4}},
        {"an end inside a surrogate pair: unchanged", "a\U0001F600!", {0, 2}, false, true, {0, 2}},
        {"an end inside a character: unchanged", "e\u0301!", {0, 1}, false, true, {0, 1}},
        {"marks after a two-unit character", "\U0001F600 hi !", {3, 5}, true, true, {0, 7}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LiveHints::expandingBoundaryMarks(c.text, c.range, c.leading, c.trailing), c.expected) << c.what;
    }
}

// Punctuation where two parts meet is shown even if the expected text lacks it, as with the comma
// after "will". At the outer ends it appears only when the expected text has it.
TEST(LiveHintsLocating, DisplayedTextJoinsThePartsAndTakesInPunctuationAtSeams) {
    // "we will," | "meet tomorrow." with the punctuation outside the words.
    const auto transcript = transcriptOf({placedSegment("s1", "we will,", {{0, 2}, {3, 4}}),
                                          placedSegment("s2", "meet tomorrow.", {{0, 4}, {5, 8}}, 2.0),
                                          placedSegment("s3", "Hello world", {{0, 5}, {6, 9}}, 4.0)});
    // Covers the first two segments; the third is there for its second word, whose 9 units from
    // offset 6 run past the 11-unit text.
    const Match match{Parts{{0, {0, 2}, 2}, {1, {0, 2}, 2}}, 0.0, 3.0};
    struct Case {
        const char* what;
        Match match;
        std::string expected;
        std::optional<std::string> shown;
    };
    // One part that cannot be shown voids the whole result, even when the other part fits. Index 3
    // is just past the three segments.
    const std::vector<Case> cases{
        {"the expected text's final period is taken in", match, "we will meet tomorrow.",
         "we will, meet tomorrow."},
        {"without it the outer end stays", match, "we will meet tomorrow", "we will, meet tomorrow"},
        {"one part", Match{Parts{{1, {1, 2}, 1}}, 2.5, 3.0}, "Tomorrow.", "tomorrow."},
        {"a part whose words do not fit the text", Match{Parts{{1, {0, 2}, 2}, {2, {0, 2}, 2}}, 2.0, 5.0},
         "meet tomorrow hello world", std::nullopt},
        {"a part in no segment", Match{Parts{{3, {0, 1}, 1}}, 0.0, 1.0}, "x", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LiveHints::displayedText(c.match, c.expected, transcript), c.shown) << c.what;
        // Both functions must succeed or fail together for the same match.
        EXPECT_EQ(LiveHints::characterRanges(c.match, c.expected, transcript).has_value(), c.shown.has_value())
            << c.what;
    }
    // One range per part, each counted from the start of its own segment: 8 takes in the comma and
    // 14 the final period.
    EXPECT_EQ(LiveHints::characterRanges(match, "we will meet tomorrow.", transcript),
              (std::vector<HalfOpenRange>{{0, 8}, {0, 14}}));

    const auto twoPhrases = transcriptOf({placedSegment("s1", "we will", {{0, 2}, {3, 4}}),
                                          placedSegment("s2", "meet tomorrow.", {{0, 4}, {5, 8}}, 2.0)});
    // With no comma at the seam none is made up; the parts are joined by a single space.
    EXPECT_EQ(LiveHints::displayedText(match, "we will meet tomorrow.", twoPhrases), "we will meet tomorrow.");

    const auto spaced = transcriptOf({placedSegment("s1", "Hello , world ! Next", {{0, 5}, {8, 5}, {16, 4}})});
    const Match middle{Parts{{0, {1, 2}, 1}}, 0.5, 1.0};
    // The same word gives 6 to 15 or 8 to 13 depending only on whether the expected text carries
    // the marks.
    EXPECT_EQ(LiveHints::displayedText(middle, ", world !", spaced), ", world !");
    EXPECT_EQ(LiveHints::displayedText(middle, "world", spaced), "world");
}

}  // namespace LiveHintsLocatingTests
}  // namespace auren

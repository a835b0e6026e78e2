/*
 * Runs LanguageMerge::merge on small hand-built transcripts in two or three languages and checks
 * the segments, ids and summary counts that come back. Tests about which language wins write
 * tracks as rows of tokens: candidatesOf turns the rows into candidates, the merge runs, and
 * mergedRows turns its result back into a row of letters to compare. Tests about texts, offsets,
 * ids and times build their segments directly with segmentWith and word. The scorer passed in sets
 * what may decide a window: unusedScorer fails the test when asked, silentScorer leaves the choice
 * to confidence, and two tests record what they are asked.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageMerge.hpp"
#include "Support/RecordBuilders.hpp"

namespace auren {
namespace LanguageMergeTests {

using LanguageMerge::Candidate;
using LanguageMerge::Parameters;
using LanguageMerge::Summary;
using Strings = std::vector<std::string>;
// NaN is unequal even to itself, so the tests that feed it in compare counts and ids, not the
// times or probabilities that hold it.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The tags also show up in expected ids: RepeatedIdsGetTheLanguageAndThenACounter spells out
// "s1/fr-CA", so changing the French tag means changing that list too.
const std::string english = "en-US";
const std::string french = "fr-CA";

// A scorer the merge must not call.
LanguageScorer unusedScorer() {
    // ADD_FAILURE marks the test failed without leaving the function, so the lambda can still
    // return a value and the test goes on to its other checks.
    return [](std::string_view text, const Strings&) {
        ADD_FAILURE() << "scored \"" << text << "\"";
        return LanguageProbabilities{};
    };
}

// A scorer that knows nothing: every window is decided by confidence.
LanguageScorer silentScorer() {
    // An empty answer gives both languages probability 0, so the scores differ by the words'
    // confidence alone.
    return [](std::string_view, const Strings&) { return LanguageProbabilities{}; };
}

// Offset and length count UTF-16 units in the segment's text, not bytes: "Été" has length 3 though
// it takes five bytes in UTF-8. Without a confidence the word adds nothing to its candidate's
// score.
TimedWord word(std::string text, double start, double end, std::int64_t offset, std::int64_t length,
               std::optional<double> confidence = std::nullopt) {
    return TimedWord{std::move(text), start, end, offset, length, confidence};
}

// The id comes first here but last in trackSegment. The language is not a parameter, so a test
// that compares whole segments sets it on the expected ones.
TranscriptSegment segmentWith(std::string id, std::optional<std::string> track, double start, double end,
                              std::string text, std::vector<TimedWord> words) {
    return testsupport::trackSegment(std::move(track), start, end, std::move(text), std::move(words), std::move(id));
}

// --- Windows laid out as text -------------------------------------------------
//
// A track is a row of windows, one token each, window w holding words whose
// middle is at 3w + 1.5 s. A token's first character tells who heard words
// there: "A" or "B" both candidates, the named one surer; "=" both, equally
// sure; "a" or "b" that candidate alone; "." nobody. Its second character, if
// any, marks whose words there are echo ("a", "b", "c" for both). Candidate A is English,
// B French; each window's words are a segment of their own.

struct Layout {
    // Track name to row of tokens.
    std::map<std::string, std::string> tracks;
};

// Splits on whitespace, so extra spaces between tokens do no harm, but a window where nobody
// speaks has to be written as "."; leaving it out would move all later windows one to the left.
std::vector<std::string> tokens(const std::string& row) {
    std::istringstream in(row);
    std::vector<std::string> out;
    for (std::string token; in >> token;) out.push_back(token);
    return out;
}

// Index 0 is English and index 1 French, the order that decides ties. For example, "Ba" as the
// second token of "mic" gives both candidates a segment "mic-1" with one word from 4 to 5 s:
// English with confidence 0.1 and marked as echo, French with 0.9 and no echo.
std::vector<Candidate> candidatesOf(const Layout& layout) {
    std::vector<Candidate> candidates{{english, {}, {}}, {french, {}, {}}};
    for (const auto& [track, row] : layout.tracks) {
        const auto windows = tokens(row);
        for (std::size_t w = 0; w < windows.size(); ++w) {
            const char heard = windows[w][0];
            // "-" stands for no mark; it matches neither candidate's letter nor "c".
            const char echo = windows[w].size() > 1 ? windows[w][1] : '-';
            for (std::size_t c = 0; c < 2; ++c) {
                const char mine = c == 0 ? 'a' : 'b';
                const char other = c == 0 ? 'b' : 'a';
                // A lowercase letter shuts out the other candidate. Uppercase letters and "="
                // match neither test, so both candidates get a word.
                if (heard == '.' || heard == other) continue;
                // tolower lets "A" and "a" alike give candidate A 0.9; the loser of an uppercase
                // token gets 0.1.
                const double confidence = heard == '=' ? 0.5 : std::tolower(heard) == mine ? 0.9 : 0.1;
                const double start = 3.0 * static_cast<double>(w) + 1;
                // Both candidates use the same id for a window. That is no clash, since echo spans
                // are listed per candidate and the merge keeps one candidate's words per window.
                const std::string id = track + "-" + std::to_string(w);
                candidates[c].segments.push_back(
                    segmentWith(id, track, start, start + 1, c == 0 ? "hello" : "bonjour",
                                {word(c == 0 ? "hello" : "bonjour", start, start + 1, 0, c == 0 ? 5 : 7, confidence)}));
                // The span is half open, from word 0 up to but not including word 1, which covers
                // the segment's single word.
                if (echo == mine || echo == 'c') candidates[c].echo.push_back(WordSpan{id, 0, 1});
            }
        }
    }
    return candidates;
}

// Each track's windows as the merge gave them: the letter of the language
// whose words it kept there, "." for none.
std::map<std::string, std::string> mergedRows(const LanguageMerge::Result& result, const Layout& layout) {
    std::map<std::string, std::string> rows;
    // Rows start out as all dots, so a window whose chosen language had no words there stays
    // visible as ".".
    for (const auto& [track, row] : layout.tracks) rows[track] = std::string(tokens(row).size(), '.');
    for (const auto& segment : result.segments) {
        for (const auto& timed : segment.words) {
            // The window is found again from the word's middle: 4 to 5 s gives 4.5 / 3 = 1.5, so
            // window 1. The 3 is fixed, so this reads back merges with 3 s windows whose words lie
            // at or after time 0.
            const auto w = static_cast<std::size_t>(std::floor((timed.start + timed.end) / 2 / 3));
            std::string& row = rows[segment.track.value_or("")];
            // Words past the end of the layout lengthen the row, so they show up as a mismatch
            // instead of being written outside the string.
            if (w >= row.size()) row.resize(w + 1, '.');
            // "?" marks a segment whose language is neither of the two, or was not set.
            row[w] = segment.language == english ? 'A' : segment.language == french ? 'B' : '?';
        }
    }
    return rows;
}

// With nothing to merge, the summary has to equal a default-constructed one.
TEST(LanguageMerge, NoCandidatesGiveNothing) {
    const auto result = LanguageMerge::merge({}, Parameters::v1(), unusedScorer());
    EXPECT_TRUE(result.segments.empty());
    EXPECT_EQ(result.summary, Summary{});
}

// With a single candidate there is nothing to choose between, so its segments come through with
// their ids and texts unchanged, sorted by start and then by track name.
TEST(LanguageMerge, OneCandidateIsNeverScoredAndKeepsItsSegmentsSorted) {
    Candidate only{french, {}, {}};
    only.segments = {
        segmentWith("s2", "mic", 5, 7, "un deux", {word("un", 5, 5.5, 0, 2), word("deux", 6.2, 6.8, 3, 4)}),
        segmentWith("s1", "system", 0, 1, "trois", {word("trois", 0, 1, 0, 5, 0.7)}),
        segmentWith("s3", "mic", 0, 1, "quatre", {word("quatre", 0, 1, 0, 6)}),
        segmentWith("s4", "mic", 2, 3, " \n", {}),          // neither words nor text: dropped
        segmentWith("s5", "mic", 9, 10, " cinq six ", {}),  // text without words: kept whole
    };
    const auto result = LanguageMerge::merge({only}, Parameters::v1(), unusedScorer());

    // Starts 0, 0, 5 and 9: "mic" goes before "system" at 0. The segment "s2" stays in one piece
    // though its words lie in windows 1 and 2, because both windows go to the same language.
    std::vector<TranscriptSegment> expected = {only.segments[2], only.segments[1], only.segments[0], only.segments[4]};
    for (auto& segment : expected) segment.language = french;
    EXPECT_EQ(result.segments, expected);
    EXPECT_EQ(result.summary.windows, 5);  // mic 0, 1 and 2 (s2 spans two), 3 (s5); system 0
    EXPECT_EQ(result.summary.windowsByLanguage, (std::map<std::string, std::int64_t>{{french, 5}}));
    // Four timed words, plus two for "cinq six": a segment without timed words is counted by the
    // words in its text.
    EXPECT_EQ(result.summary.wordsByLanguage, (std::map<std::string, std::int64_t>{{french, 6}}));
    EXPECT_EQ(result.summary.switches, 0);
}

// A new language takes over when it wins switchWindows windows in a row, and it does so from the
// first window of that run. In "A B A A B B A" with 2, the first agreeing pair is A A, so the row
// starts as A; the lone B is absorbed, B B switches at window 4, and the last A is too short a run
// to switch back: AAAABBB.
TEST(LanguageMerge, SmoothsChoicesSoThatOneOddWindowDoesNotSwitch) {
    const struct {
        std::string row;
        std::int64_t switchWindows;
        std::string expected;
    } cases[] = {
        {"A B A A B B A", 2, "AAAABBB"},
        {"B A A", 2, "AAA"},
        {"A A B B A", 2, "AABBB"},
        {"A A B A A", 2, "AAAAA"},
        {"A B", 2, "AA"},
        {"B", 2, "B"},
        {"A B A A B B A", 1, "ABAABBA"},
        {"A B A B", 0, "ABAB"},  // below 1 counts as 1
        {"A B A B", -3, "ABAB"},
        {"A A B B B A", 3, "BBBBBB"},  // the first agreeing run decides the start
        {"= B = =", 2, "AAAA"},        // ties go to the candidate listed first
        // Consecutive means among the windows that hold words, not in time.
        {"A . B . B . A", 2, "B.B.B.B"},
    };
    for (const auto& c : cases) {
        const Layout layout{{{"mic", c.row}}};
        const auto result =
            LanguageMerge::merge(candidatesOf(layout), Parameters{3.0, c.switchWindows}, silentScorer());
        // The row and the setting together identify the case in a failure message.
        EXPECT_EQ(mergedRows(result, layout).at("mic"), c.expected) << c.row << " / " << c.switchWindows;
    }
}

// The microphone row smooths to AAAABBB, with one switch; the system row is BB. That makes 4
// English and 3 + 2 French windows. Tracks are smoothed separately, so starting the system track
// in French is not a switch. With one word per window, the word counts equal the window counts.
TEST(LanguageMerge, CountsWindowsSwitchesAndWordsPerLanguage) {
    const Layout layout{{{"mic", "A B A A B B A"}, {"system", "B B"}}};
    const auto result = LanguageMerge::merge(candidatesOf(layout), Parameters::v1(), silentScorer());
    EXPECT_EQ(result.summary.windows, 9);
    EXPECT_EQ(result.summary.switches, 1);
    EXPECT_EQ(result.summary.windowsByLanguage, (std::map<std::string, std::int64_t>{{english, 4}, {french, 5}}));
    EXPECT_EQ(result.summary.wordsByLanguage, (std::map<std::string, std::int64_t>{{english, 4}, {french, 5}}));
}

// Each window here was heard by one candidate alone, and such a window has to be settled without
// asking the scorer.
TEST(LanguageMerge, AChosenWindowWithoutWordsIsCountedButAddsNoText) {
    // Window 2 holds French words only; smoothing gives it to English, which
    // heard nothing there.
    const Layout layout{{{"mic", "a a b a"}}};
    const auto result = LanguageMerge::merge(candidatesOf(layout), Parameters::v1(), unusedScorer());
    EXPECT_EQ(mergedRows(result, layout).at("mic"), "AA.A");
    EXPECT_EQ(result.summary.windows, 4);
    EXPECT_EQ(result.summary.windowsByLanguage, (std::map<std::string, std::int64_t>{{english, 4}}));
    EXPECT_EQ(result.summary.wordsByLanguage, (std::map<std::string, std::int64_t>{{english, 3}}));
    EXPECT_EQ(result.segments.size(), 3u);
}

// A microphone window is pinned when at least half of a candidate's words there are echo. Among
// the candidates that qualify, the one the system track chose at that window wins, then the one it
// chose a window earlier, then the first listed. The system track's choices must therefore be
// settled before the microphone's. Had the pinned window taken part in smoothing in "B Ba B A A",
// the choices B A B A A would have A A as their first agreeing pair and the row would turn all A.
TEST(LanguageMerge, MostlyEchoMicrophoneWindowsFollowTheSystemTrackAndStayOutOfSmoothing) {
    const struct {
        const char* name;
        std::string system;
        std::string mic;
        std::string expectedSystem;
        std::string expectedMic;
    } cases[] = {
        {"no echo", ". A", "B B B A A", ".A", "BBBAA"},
        // Window 1 is English echo; the system chose English there. Left out
        // of smoothing, it does not break the French pair around it.
        {"English echo, the system's choice at the window", ". A", "B Ba B A A", ".A", "BABAA"},
        // Both qualify: the system's choice wins over the first candidate.
        {"both echo, the system's choice at the window", ". B", "A Ac A A", ".B", "ABAA"},
        {"both echo, the system's choice one window before", "B", "A Ac A A", "B", "ABAA"},
        {"both echo, the system two windows before: the first candidate", "B", "B B Bc B B", "B", "BBABB"},
        // The system chose French, whose words are not echo: the candidate
        // with echo words is pinned instead.
        {"the system's candidate does not qualify", ". B", "B Aa B A A", ".B", "BABAA"},
        {"no system track", "", "B Ba B A A", "", "BABAA"},
        {"echo words on the system track never count", "Ab Ab Ab", "A A A", "AAA", "AAA"},
    };
    for (const auto& c : cases) {
        Layout layout{{{"mic", c.mic}}};
        // An empty string means the track does not exist at all, so its row is neither added nor
        // looked up below.
        if (!c.system.empty()) layout.tracks["system"] = c.system;
        const auto result = LanguageMerge::merge(candidatesOf(layout), Parameters::v1(), silentScorer());
        const auto rows = mergedRows(result, layout);
        EXPECT_EQ(rows.at("mic"), c.expectedMic) << c.name;
        if (!c.system.empty()) {
            EXPECT_EQ(rows.at("system"), c.expectedSystem) << c.name;
        }
    }
}

// With no echo words of two, confidence decides and French wins by 0.9 to 0.1. One of two is
// exactly half and already pins the window to English.
TEST(LanguageMerge, AWindowHalfEchoQualifiesAndLessDoesNot) {
    // Two English words in mic window 0, the first of them echo; the
    // system track chose English there.
    const struct {
        std::int64_t echoEnd;
        std::string expected;
    } cases[] = {{0, "B"}, {1, "A"}, {2, "A"}};
    for (const auto& c : cases) {
        std::vector<Candidate> candidates{{english, {}, {}}, {french, {}, {}}};
        // English is weak on the microphone, so an "A" there can come only from pinning, and
        // strong on the system track, so that track chooses English.
        candidates[0].segments = {segmentWith("m", "mic", 0, 3, "hello there",
                                              {word("hello", 0.5, 1, 0, 5, 0.1), word("there", 1, 1.5, 6, 5, 0.1)}),
                                  segmentWith("s", "system", 0, 3, "hello", {word("hello", 0.5, 1, 0, 5, 0.9)})};
        candidates[1].segments = {segmentWith("m", "mic", 0, 3, "bonjour", {word("bonjour", 0.5, 1.5, 0, 7, 0.9)}),
                                  segmentWith("s", "system", 0, 3, "bonjour", {word("bonjour", 0.5, 1.5, 0, 7, 0.1)})};
        candidates[0].echo = {WordSpan{"m", 0, c.echoEnd}, WordSpan{"m", 5, 2}};  // an empty span adds nothing
        const auto result = LanguageMerge::merge(candidates, Parameters::v1(), silentScorer());
        // The tokens stand for nothing here; their number just gives mergedRows one window per
        // track.
        const Layout layout{{{"mic", "x"}, {"system", "x"}}};
        EXPECT_EQ(mergedRows(result, layout).at("mic"), c.expected) << c.echoEnd;
    }
}

// Words of zero length put the middle exactly on the tested time. Windows are half open: 2.999 s
// is still in window 0 and 3.0 s opens window 1. Rounding towards zero would put -0.5 and 0.5 s in
// the same window; rounding down gives windows -1 and 0. A time such as 1e300 gives a window
// number no integer type here can hold, so it is clamped, and the two extremes still count as
// windows apart from window 0.
TEST(LanguageMerge, WindowsAreAlignedToTimeZeroAndBadLengthsMeanThreeSeconds) {
    const struct {
        const char* name;
        double windowSeconds;
        std::vector<double> middles;
        std::int64_t windows;
    } cases[] = {
        {"2.999 s in window 0", 3, {0.5, 2.999}, 1},
        {"3.0 s in window 1", 3, {0.5, 3.0}, 2},
        {"negative times floor down", 3, {-0.5, 0.5}, 2},
        {"window 0 means 3 s", 0, {0.5, 2.999, 3.0}, 2},
        {"window -1 means 3 s", -1, {0.5, 2.999, 3.0}, 2},
        {"window NaN means 3 s", nan, {0.5, 2.999, 3.0}, 2},
        {"window infinity means 3 s", std::numeric_limits<double>::infinity(), {0.5, 2.999, 3.0}, 2},
        {"1-second windows", 1, {0.5, 2.999, 3.0}, 3},
        {"far times are clamped, not overflowed", 3, {1e300, -1e300, 0.5}, 3},
    };
    for (const auto& c : cases) {
        Candidate only{english, {}, {}};
        // A segment per time, so that a word's place does not depend on its neighbours.
        for (std::size_t i = 0; i < c.middles.size(); ++i)
            only.segments.push_back(segmentWith("s" + std::to_string(i), "mic", c.middles[i], c.middles[i], "hi",
                                                {word("hi", c.middles[i], c.middles[i], 0, 2)}));
        const auto result = LanguageMerge::merge({only}, Parameters{c.windowSeconds, 2}, unusedScorer());
        EXPECT_EQ(result.summary.windows, c.windows) << c.name;
    }
}

// One bad end is enough to make the word's own middle useless, whether it is NaN or infinite. The
// segment from 6 to 8 s has its middle at 7, and 7 / 3 rounds down to 2; the word "b" has its
// middle at 7.5, also window 2.
TEST(LanguageMerge, AWordWithoutFiniteTimesIsPlacedByItsSegmentsMiddle) {
    // The segment's middle, 7 s, is in window 2 with the other word; a word
    // at time 0 would make a window of its own.
    const struct {
        double start;
        double end;
    } cases[] = {{nan, 1}, {0, std::numeric_limits<double>::infinity()}, {-std::numeric_limits<double>::infinity(), 0}};
    for (const auto& c : cases) {
        Candidate only{english, {}, {}};
        only.segments = {
            segmentWith("s", "mic", 6, 8, "a b", {word("a", c.start, c.end, 0, 1), word("b", 7, 8, 2, 1)})};
        const auto result = LanguageMerge::merge({only}, Parameters::v1(), unusedScorer());
        EXPECT_EQ(result.summary.windows, 1) << c.start << " " << c.end;
        ASSERT_EQ(result.segments.size(), 1u);
        // The plain id shows that the segment was not split; a piece would have a word index
        // added.
        EXPECT_EQ(result.segments[0].id, "s");
    }
}

TEST(LanguageMerge, ScoresEachCandidateOnItsOwnWordsAndItsOwnLanguage) {
    const struct {
        const char* name;
        double confidenceA;
        double confidenceB;
        LanguageProbabilities forA;  // what the scorer says of A's text
        LanguageProbabilities forB;
        char expected;
    } cases[] = {
        {"confidence alone", 0.6, 0.5, {}, {}, 'A'},
        {"equal scores: the first", 0.5, 0.5, {{english, 0.5}, {french, 0.5}}, {{english, 0.5}, {french, 0.5}}, 'A'},
        {"the own language's probability counts",
         0.5,
         0.5,
         {{english, 0.1}, {french, 0.9}},
         {{english, 0.8}, {french, 0.2}},
         'B'},
        {"probability plus confidence", 0.9, 0.2, {{english, 0.1}}, {{french, 0.9}}, 'B'},
        {"above 1 counts 1", 0.0, 0.5, {{english, 3.0}}, {{french, 0.6}}, 'B'},
        {"negative counts 0", 0.5, 0.4, {{english, -5.0}}, {{french, 0.0}}, 'A'},
        {"NaN counts 0", 0.5, 0.4, {{english, nan}}, {{french, 0.0}}, 'A'},
    };
    for (const auto& c : cases) {
        std::vector<Candidate> candidates{{english, {}, {}}, {french, {}, {}}};
        // The spaces around the word are there to be trimmed before the scorer sees it.
        candidates[0].segments = {
            segmentWith("a", "mic", 0, 2, "hello", {word(" hello ", 0.5, 1, 0, 5, c.confidenceA)})};
        candidates[1].segments = {
            segmentWith("b", "mic", 0, 2, "bonjour", {word("bonjour", 0.5, 1, 0, 7, c.confidenceB)})};
        std::vector<std::string> asked;
        // The languages passed are those of all candidates in their listed order, whichever text
        // is being scored. The text is copied, since a string_view need not outlive the call.
        const LanguageScorer scorer = [&](std::string_view text, const Strings& languages) {
            EXPECT_EQ(languages, (Strings{english, french}));
            asked.emplace_back(text);
            return text == "hello" ? c.forA : c.forB;
        };
        const auto result = LanguageMerge::merge(candidates, Parameters::v1(), scorer);
        ASSERT_EQ(result.segments.size(), 1u) << c.name;
        EXPECT_EQ(result.segments[0].id, c.expected == 'A' ? "a" : "b") << c.name;
        EXPECT_EQ(asked, (Strings{"hello", "bonjour"})) << c.name;  // trimmed words
    }
}

// Three ways to arrive at a text: English joins its trimmed words with spaces and skips the blank
// one, French has nothing left after trimming and is not asked about, and German has no timed
// words, so its segment's text is used, trimmed at the ends but with its inner spaces kept.
TEST(LanguageMerge, ScoresJoinedTextsAndNeverEmptyOnes) {
    std::vector<Candidate> candidates{{english, {}, {}}, {french, {}, {}}, {"de-DE", {}, {}}};
    candidates[0].segments = {
        segmentWith("a", "mic", 0, 2, "good day",
                    {word("good", 0.2, 0.4, 0, 4), word(" ", 0.5, 0.6, 4, 1), word("day\n", 0.7, 0.9, 5, 3)})};
    candidates[1].segments = {segmentWith("b", "mic", 0, 2, "", {word("  ", 0.5, 1, 0, 2, 0.3)})};
    candidates[2].segments = {segmentWith("c", "mic", 0.5, 1, "  guten   Tag ", {})};
    std::vector<std::string> asked;
    const LanguageScorer scorer = [&](std::string_view text, const Strings&) {
        asked.emplace_back(text);
        return LanguageProbabilities{};
    };
    const auto result = LanguageMerge::merge(candidates, Parameters::v1(), scorer);
    EXPECT_EQ(asked, (Strings{"good day", "guten   Tag"}));
    // French's blank word has the only confidence, 0.3.
    ASSERT_EQ(result.segments.size(), 1u);
    // English and German have neither probability nor confidence and score 0, so 0.3 is enough.
    // The segment is kept although its text is empty, because it has a word, and that blank word
    // is counted.
    EXPECT_EQ(result.segments[0].id, "b");
    EXPECT_EQ(result.summary.wordsByLanguage, (std::map<std::string, std::int64_t>{{french, 1}}));
}

// The candidates share an id and both cross the border between windows 0 and 1, where the choice
// changes from English to French. A piece's id adds the index of its first word to the segment's
// id.
TEST(LanguageMerge, ASplitSegmentBecomesPiecesWithRebasedUTF16Offsets) {
    std::vector<Candidate> candidates{{english, {}, {}}, {french, {}, {}}};
    // Two words in window 0, two in window 1 of each candidate.
    candidates[0].segments = {segmentWith("s1", "mic", 0.5, 5, "Hello there good day",
                                          {word("Hello", 0.5, 1, 0, 5, 0.9), word("there", 1, 1.5, 6, 5, 0.9),
                                           word("good", 3.5, 4, 12, 4, 0.1), word("day", 4, 4.5, 17, 3, 0.1)})};
    // "😀" takes two UTF-16 units and four bytes.
    candidates[1].segments = {segmentWith("s1", "mic", 0.5, 5, "Été 😀 bonjour tout",
                                          {word("Été", 0.5, 1, 0, 3, 0.1), word("😀", 1, 1.5, 4, 2, 0.1),
                                           word("bonjour", 3.5, 4, 7, 7, 0.9), word("tout", 4, 4.5, 15, 4, 0.9)})};
    // A single window is enough to switch here, so smoothing does not hide the split.
    const auto result = LanguageMerge::merge(candidates, Parameters{3.0, 1}, silentScorer());

    // The text runs up to the offset of the next word, "good" at 12, so the space after "there"
    // stays. The piece ends with its last word, at 1.5 s, because the segment goes on after it.
    TranscriptSegment first = segmentWith("s1/0", "mic", 0.5, 1.5, "Hello there ",
                                          {candidates[0].segments[0].words[0], candidates[0].segments[0].words[1]});
    first.language = english;
    // "bonjour" starts at unit 7: three for "Été", two for the emoji and two spaces. Taking 7 off
    // the offsets 7 and 15 gives 0 and 8; counting bytes would cut the text in the wrong place. As
    // the segment's last piece it keeps the segment's end, 5 s, not the last word's 4.5.
    TranscriptSegment second = segmentWith("s1/2", "mic", 3.5, 5, "bonjour tout",
                                           {word("bonjour", 3.5, 4, 0, 7, 0.9), word("tout", 4, 4.5, 8, 4, 0.9)});
    second.language = french;
    EXPECT_EQ(result.segments, (std::vector<TranscriptSegment>{first, second}));
}

TEST(LanguageMerge, APieceKeepsTheSegmentsOtherFieldsAndAnEndNotBeforeItsStart) {
    // The segment ends at 4 s, before its last word, which alone goes to English.
    TranscriptSegment segment =
        segmentWith("s", "mic", 0, 4, "a b", {word("a", 0.5, 1, 0, 1, 0.1), word("b", 4.5, 5, 2, 1, 0.9)});
    // Fields that have nothing to do with the split have to reach the piece as they were.
    segment.speakerID = "speaker-1";
    segment.fixes = std::vector<TranscriptWordFix>{};
    std::vector<Candidate> candidates{{english, {segment}, {}}, {french, {}, {}}};
    // French takes window 0 by 0.9 to 0.1 and has nothing in window 1, where "b" has its middle at
    // 4.75 s.
    candidates[1].segments = {segmentWith("f", "mic", 0, 2, "x", {word("x", 0.5, 1, 0, 1, 0.9)})};
    const auto result = LanguageMerge::merge(candidates, Parameters{3.0, 1}, silentScorer());
    ASSERT_EQ(result.segments.size(), 2u);
    EXPECT_EQ(result.segments[0].id, "f");
    // The last piece would take the segment's end, 4 s, but it starts at 4.5, so the end is raised
    // to the start. The word keeps its own end of 5 s.
    TranscriptSegment expected = segmentWith("s/1", "mic", 4.5, 4.5, "b", {word("b", 4.5, 5, 0, 1, 0.9)});
    expected.speakerID = "speaker-1";
    expected.fixes = std::vector<TranscriptWordFix>{};
    expected.language = english;
    EXPECT_EQ(result.segments[1], expected);
}

// With right offsets "bonjour" would be at 6 and "tout" at 14 in a text of 18 units. When the
// offsets cannot cut the text, the piece's text is built from its words and their offsets are
// counted afresh: "bonjour" at 0 with length 7, a space, "tout" at 8 with length 4.
TEST(LanguageMerge, OffsetsThatDoNotFitTheTextGiveTheTrimmedWordsJoinedBySpaces) {
    const struct {
        const char* name;
        std::string text;
        std::vector<std::int64_t> offsets;
    } cases[] = {
        {"past the end", "Été x bonjour tout", {0, 4, 40, 50}},
        {"negative", "Été x bonjour tout", {0, 4, -7, 8}},
        {"decreasing within the piece", "Été x bonjour tout", {0, 4, 14, 6}},
        {"inside a surrogate pair", "Été 😀 bonjour tout", {0, 4, 5, 15}},
        {"the next word's offset before the piece's", "Été x bonjour tout zut", {0, 4, 6, 14, 3}},
    };
    for (const auto& c : cases) {
        std::vector<TimedWord> words = {
            word("Été", 0.5, 1, c.offsets[0], 3, 0.1), word("x", 1, 1.5, c.offsets[1], 1, 0.1),
            word(" bonjour", 3.5, 4, c.offsets[2], 7, 0.9), word("tout\n", 4, 4.5, c.offsets[3], 4, 0.9)};
        // The fifth word ends the piece: its offset marks where the piece's text stops, and 3 lies
        // before the piece's start. English wins window 2 with "fin", so "zut" is not part of the
        // piece.
        if (c.offsets.size() > 4) words.push_back(word("zut", 6.5, 7, c.offsets[4], 3, 0.1));
        std::vector<Candidate> candidates{{english, {}, {}}, {french, {}, {}}};
        candidates[0].segments = {
            segmentWith("e", "mic", 0, 7, "en", {word("en", 0.5, 1, 0, 2, 0.9), word("fin", 6.5, 7, 3, 3, 0.9)})};
        candidates[1].segments = {segmentWith("s1", "mic", 0.5, 7, c.text, words)};
        const auto result = LanguageMerge::merge(candidates, Parameters{3.0, 1}, silentScorer());

        // English segments are in the result as well, so the piece is looked up by its id: its
        // first word has index 2.
        const TranscriptSegment* piece = nullptr;
        for (const auto& segment : result.segments)
            if (segment.id == "s1/2") piece = &segment;
        ASSERT_NE(piece, nullptr) << c.name;
        EXPECT_EQ(piece->text, "bonjour tout") << c.name;
        ASSERT_EQ(piece->words.size(), 2u) << c.name;
        EXPECT_EQ(piece->words[0], word(" bonjour", 3.5, 4, 0, 7, 0.9)) << c.name;  // keeps its own text
        EXPECT_EQ(piece->words[1], word("tout\n", 4, 4.5, 8, 4, 0.9)) << c.name;
    }
}

// Ids handed out earlier count as taken, including made-up ones. The second "s1" becomes
// "s1/fr-CA"; for the third that is taken too, so it gets the counter 2. The last segment's own
// id, "s1/fr-CA/2", has by then been used, and it gets the language added in turn.
TEST(LanguageMerge, RepeatedIdsGetTheLanguageAndThenACounter) {
    std::vector<Candidate> candidates{{english, {}, {}}, {french, {}, {}}};
    candidates[0].segments = {segmentWith("s1", "mic", 0, 2, "hello", {})};
    candidates[1].segments = {segmentWith("s1", "mic", 6, 8, "bonjour", {}),
                              segmentWith("s1", "mic", 12, 14, "salut", {}),
                              segmentWith("s1/fr-CA/2", "mic", 18, 20, "encore", {})};
    const auto result = LanguageMerge::merge(candidates, Parameters{3.0, 1}, unusedScorer());
    Strings ids;
    for (const auto& segment : result.segments) ids.push_back(segment.id);
    EXPECT_EQ(ids, (Strings{"s1", "s1/fr-CA", "s1/fr-CA/2", "s1/fr-CA/2/fr-CA"}));
}

// Three segments start at 0 s and fall back on the track name: empty, "mic", "system". NaN
// compares false with everything, so sorting on the bare start would have no consistent order;
// such a start needs a place of its own.
TEST(LanguageMerge, PiecesAreSortedByStartTrackAndCandidate) {
    std::vector<Candidate> candidates{{english, {}, {}}, {french, {}, {}}};
    candidates[0].segments = {
        segmentWith("late", "system", 4, 5, "later", {}), segmentWith("nan", "other", nan, nan, "nowhere", {}),
        segmentWith("sys", "system", 0, 1, "system", {}), segmentWith("none", std::nullopt, 0, 1, "untracked", {})};
    candidates[1].segments = {segmentWith("mic", "mic", 0, 1, "micro", {})};
    const auto result = LanguageMerge::merge(candidates, Parameters{3.0, 1}, silentScorer());
    Strings ids;
    for (const auto& segment : result.segments) ids.push_back(segment.id);
    // Untracked sorts as the empty track name; a start that is not a number last.
    EXPECT_EQ(ids, (Strings{"none", "mic", "sys", "late", "nan"}));
}

}  // namespace LanguageMergeTests
}  // namespace auren

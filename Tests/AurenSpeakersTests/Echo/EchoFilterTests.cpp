#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "AurenSpeakers/Echo/EchoFilter.hpp"
#include "Support/RecordBuilders.hpp"

namespace auren {
namespace EchoFilterTests {

using testsupport::SpokenWord;

TranscriptSegment segment(std::string id, std::optional<std::string> track, const std::vector<SpokenWord>& words) {
    return testsupport::spokenSegment(std::move(id), std::move(track), words);
}

Transcript transcript(std::vector<TranscriptSegment> segments) {
    Transcript t;
    t.id = "T";
    t.segments = std::move(segments);
    return t;
}

AlignmentParameters call(double window = 1.0, std::int64_t minRun = 3) {
    AlignmentParameters p = AlignmentParameters::v1;
    p.echoWindowSeconds = window;
    p.echoMinRunWords = minRun;
    return p;
}

// Three system words and their microphone twins 0.5 s later, 0.4 s apart.
const TranscriptSegment systemPhrase = segment("sys", "system", {{"we", 10.0}, {"ship", 10.4}, {"today", 10.8}});

TEST(EchoFilter, ARepeatedRunOfThreeWordsIsOneSpan) {
    const auto t = transcript(
        {systemPhrase, segment("mic", "mic", {{"We", 10.5}, {"ship,", 10.9}, {"today!", 11.3}})});
    EXPECT_TRUE(EchoFilter::echoSpans(t, AlignmentParameters::v1).empty());
    EXPECT_EQ(EchoFilter::echoSpans(t, call()), (std::vector<WordSpan>{{"mic", 0, 3}}));

    // Two words are too short a run; with a minimum of 0 or less every word
    // with a twin in the window is echo.
    const auto two = transcript({systemPhrase, segment("mic", "mic", {{"we", 10.5}, {"ship", 10.9}})});
    EXPECT_TRUE(EchoFilter::echoSpans(two, call()).empty());
    EXPECT_EQ(EchoFilter::echoSpans(two, call(1.0, 0)), (std::vector<WordSpan>{{"mic", 0, 2}}));
    EXPECT_EQ(EchoFilter::echoSpans(two, call(1.0, -4)), (std::vector<WordSpan>{{"mic", 0, 2}}));
}

// Words that are not ASCII match by their normalized keys however often
// they come and in whichever form: the second phrase is too far from any
// system word, and the third one repeats the keys of the first.
TEST(EchoFilter, WordsThatAreNotASCIIMatchByTheirKeysEachTimeTheyAreSaid) {
    const auto t = transcript({
        segment("sys", "system", {{"\u00C9t\u00E9", 10.0}, {"d\u00E9j\u00E0", 10.4}, {"pass\u00E9", 10.8}}),
        segment("sys2", "system", {{"E\u0301te\u0301", 40.0}, {"de\u0301ja\u0300", 40.4}, {"passe\u0301", 40.8}}),
        segment("mic", "mic", {{"\u00E9t\u00E9,", 10.5}, {"D\u00C9J\u00C0", 10.9}, {"pass\u00E9!", 11.3}}),
        segment("mic2", "mic", {{"\u00E9t\u00E9", 25.0}, {"d\u00E9j\u00E0", 25.4}, {"pass\u00E9", 25.8}}),
        segment("mic3", "mic", {{"\u00C9t\u00E9", 40.3}, {"d\u00E9j\u00E0", 40.7}, {"pass\u00E9", 41.1}}),
    });
    EXPECT_EQ(EchoFilter::echoSpans(t, call()), (std::vector<WordSpan>{{"mic", 0, 3}, {"mic3", 0, 3}}));
}

TEST(EchoFilter, TheWindowBoundsHowFarTheSystemWordMayLeadOrFollow) {
    struct Case {
        double window;
        double micStart;  // the system word starts at 10.0
        bool echo;
    };
    const std::vector<Case> cases{
        {1.0, 11.0, true},     // one window after
        {1.0, 11.01, false},   // just beyond it
        {1.0, 9.75, true},     // the system word 0.25 s after
        {1.0, 9.7, false},     // 0.3 s after is too late
        {0.1, 9.9, true},      // a window below 0.25 s bounds the lead too
        {0.1, 9.85, false},
        {0.0, 10.0, true},     // a window of 0 matches equal starts only
        {0.0, 10.001, false},
    };
    const auto system = segment("sys", "system", {{"hello", 10.0}});
    for (const auto& c : cases) {
        const auto t = transcript({system, segment("mic", "mic", {{"hello", c.micStart}})});
        EXPECT_EQ(!EchoFilter::echoSpans(t, call(c.window, 1)).empty(), c.echo) << c.window << " " << c.micStart;
    }
    for (const double window : {-1.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        const auto t = transcript({system, segment("mic", "mic", {{"hello", 10.0}})});
        EXPECT_TRUE(EchoFilter::echoSpans(t, call(window, 1)).empty()) << window;
    }
}

TEST(EchoFilter, RunsBreakAtLongStepsAndAtReviewEditedWords) {
    // Two repeated phrases of two words, 2.5 s apart: two chains of 2, each
    // below a minimum of 3, though the four words repeat in order.
    const auto system = segment("sys", "system", {{"a", 1.0}, {"b", 1.5}, {"c", 4.0}, {"d", 4.5}});
    const auto mic = segment("mic", "mic", {{"a", 1.2}, {"b", 1.7}, {"c", 4.2}, {"d", 4.7}});
    EXPECT_TRUE(EchoFilter::echoSpans(transcript({system, mic}), call()).empty());
    EXPECT_EQ(EchoFilter::echoSpans(transcript({system, mic}), call(1.0, 2)),
              (std::vector<WordSpan>{{"mic", 0, 4}}));

    // A review-edited word is never echo and splits the chain around it.
    const auto sys5 = segment("sys", "system", {{"one", 1.0}, {"two", 1.3}, {"three", 1.6}, {"four", 1.9},
                                                {"five", 2.2}});
    auto mic5 = segment("mic", "mic", {{"one", 1.1}, {"two", 1.4}, {"three", 1.7}, {"four", 2.0}, {"five", 2.3}});
    EXPECT_EQ(EchoFilter::echoSpans(transcript({sys5, mic5}), call()), (std::vector<WordSpan>{{"mic", 0, 5}}));
    mic5.fixes = std::vector<TranscriptWordFix>{{2, 3, "tree", TranscriptWordFixKind::reviewEdit}};
    EXPECT_TRUE(EchoFilter::echoSpans(transcript({sys5, mic5}), call()).empty());
    EXPECT_EQ(EchoFilter::echoSpans(transcript({sys5, mic5}), call(1.0, 2)),
              (std::vector<WordSpan>{{"mic", 0, 2}, {"mic", 3, 5}}));
}

TEST(EchoFilter, WordsWithoutLettersTakeTheVerdictOfTheirNeighbours) {
    const auto system = segment("sys", "system", {{"we", 10.0}, {"ship", 10.4}, {"today", 10.8}, {"now", 11.2}});
    const auto inside = segment("mic", "mic", {{"we", 10.5}, {"ship", 10.9}, {"\u2014", 11.0}, {"today", 11.3}});
    EXPECT_EQ(EchoFilter::echoSpans(transcript({system, inside}), call()), (std::vector<WordSpan>{{"mic", 0, 4}}));

    const auto atEdges =
        segment("mic", "mic", {{"...", 10.4}, {"we", 10.5}, {"ship", 10.9}, {"today", 11.3}, {"?", 11.4}});
    EXPECT_EQ(EchoFilter::echoSpans(transcript({system, atEdges}), call()), (std::vector<WordSpan>{{"mic", 1, 4}}));
}

TEST(EchoFilter, SpansStayInsideTheirSegment) {
    const auto t = transcript({systemPhrase, segment("m1", "mic", {{"we", 10.5}, {"ship", 10.9}}),
                               segment("m2", "mic", {{"today", 11.3}})});
    EXPECT_EQ(EchoFilter::echoSpans(t, call()), (std::vector<WordSpan>{{"m1", 0, 2}, {"m2", 0, 1}}));
}

TEST(EchoFilter, NeedsBothTracks) {
    const auto mic = segment("mic", "mic", {{"we", 10.5}, {"ship", 10.9}, {"today", 11.3}});
    auto untracked = systemPhrase;
    untracked.track.reset();
    EXPECT_TRUE(EchoFilter::echoSpans(transcript({mic}), call()).empty());
    EXPECT_TRUE(EchoFilter::echoSpans(transcript({untracked, mic}), call()).empty());
}

TEST(EchoFilter, KeysKeepOnlyLettersAndNumbersLowerCased) {
    EXPECT_EQ(EchoFilter::normalized("Don\u2019t,"), "dont");
    EXPECT_EQ(EchoFilter::normalized("\u00C9T\u00C9-42"), "\u00E9t\u00E942");
    EXPECT_EQ(EchoFilter::normalized("E\u0301t\u00E9"), EchoFilter::normalized("\u00C9T\u00C9"));
    EXPECT_EQ(EchoFilter::normalized("?!"), "");
}

TEST(EchoFilter, ReviewEditedWordsComeOnlyFromSoundReviewEditFixes) {
    auto s = segment("s", "mic", {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}});
    s.fixes = std::vector<TranscriptWordFix>{
        {0, 1, "x", TranscriptWordFixKind::reviewEdit},     // kept
        {1, 2, "x", TranscriptWordFixKind::reviewEdit},     // touches the first: merged
        {2, 2, "x", TranscriptWordFixKind::reviewEdit},     // empty
        {-1, 1, "x", TranscriptWordFixKind::reviewEdit},    // negative
        {3, 5, "x", TranscriptWordFixKind::reviewEdit},     // beyond the words
        {3, 4, "x", TranscriptWordFixKind::liveCorrection},  // another kind
    };
    EXPECT_EQ(EchoFilter::reviewEditedWords(transcript({s})),
              (std::unordered_set<WordRef>{{"s", 0}, {"s", 1}}));
    EXPECT_EQ(EchoFilter::words({{"a", 2, 4}, {"b", 1, 1}, {"c", 0, 1}}),
              (std::unordered_set<WordRef>{{"a", 2}, {"a", 3}, {"c", 0}}));
}

// A mask of 200 frames (to 3.216 s) that is echo throughout, with trusted
// local speech over frames 100 … 119 (1.632 … 1.936 s).
AcousticEchoMask echoWithLocalSpeech() {
    std::vector<std::uint8_t> classes(200, 1);
    std::vector<std::int8_t> levels(200, 0);
    for (std::size_t f = 100; f < 120; ++f) {
        classes[f] = 2;
        levels[f] = -40;
    }
    return AcousticEchoMask::make(classes, levels).value();
}

TEST(EchoFilter, AcousticSpansAreRunsOfWordsTheMaskJudgesEcho) {
    TranscriptSegment untimed;
    untimed.id = "estimated";
    untimed.track = "mic";
    untimed.text = "no times here";
    untimed.start = 0.5;
    untimed.end = 1.0;
    const auto t = transcript({
        segment("m1", "mic", {{"a", 0.1}, {"b", 0.4}, {"c", 0.7}, {"d", 1.0}, {"e", 1.3}}),
        segment("m2", "mic", {{"here", 1.65}, {"f", 2.2}, {"g", 2.5}, {"late", 3.5}, {"h", 2.8}}),
        segment("m3", "mic", {{"i", 2.9}}),
        segment("sys", "system", {{"x", 0.1}, {"y", 0.4}}),
        untimed,
    });
    const auto mask = echoWithLocalSpeech();
    EXPECT_EQ(EchoFilter::acousticEchoSpans(t, mask, {}),
              (std::vector<WordSpan>{{"m1", 0, 5}, {"m2", 1, 3}, {"m2", 4, 5}, {"m3", 0, 1}}));
    // Excluded words are never echo and split the run around them.
    EXPECT_EQ(EchoFilter::acousticEchoSpans(t, mask, {{"m1", 2}, {"m2", 4}, {"sys", 0}}),
              (std::vector<WordSpan>{{"m1", 0, 2}, {"m1", 3, 5}, {"m2", 1, 3}, {"m3", 0, 1}}));
    // A mask with no frames judges nothing.
    EXPECT_TRUE(EchoFilter::acousticEchoSpans(t, AcousticEchoMask{}, {}).empty());
}

}  // namespace EchoFilterTests
}  // namespace auren

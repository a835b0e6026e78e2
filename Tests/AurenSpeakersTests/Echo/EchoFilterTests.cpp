#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "AurenSpeakers/Echo/EchoFilter.hpp"
#include "AurenSpeakersTests/EchoMaskTestSupport.hpp"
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

// The echo judgement at the echo's delay: the runs that repeat the call
// where the microphone heard it, and the user's words the mask alone would
// give to the far side.

// The microphone hears the call 120 ms late.
const EchoAnalysis::DelayFit delay120{3, 3, 3, 120.0, 0.0};

// Words `keys` from `start`, `step` seconds apart.
std::vector<SpokenWord> wordsFrom(const std::vector<std::string>& keys, double start, double step = 0.4) {
    std::vector<SpokenWord> words;
    for (std::size_t i = 0; i < keys.size(); ++i) words.push_back({keys[i], start + step * static_cast<double>(i)});
    return words;
}

// A mask of 700 frames (to 11.2 s) that hears the call alone (0 dB) before
// 4 s, the user (trusted, -40 dB) from 4 to 8 s but for `echoIsland` (the
// call alone again), and silence at -50 dB after.
AcousticEchoMask callThenUser(std::optional<std::pair<double, double>> echoIsland = std::nullopt) {
    EchoMaskFrames::Frames frames(700);
    for (std::size_t i = 0; i < 700; ++i) {
        const double t = AcousticEchoMask::centre(static_cast<std::int64_t>(i));
        const bool island = echoIsland && t >= echoIsland->first && t < echoIsland->second;
        const bool echo = t < 4.0 || island;
        const bool local = !echo && t < 8.0;
        frames.classes[i] = echo ? EchoMaskFrames::E : local ? EchoMaskFrames::L : EchoMaskFrames::S;
        frames.levels[i] = static_cast<std::int8_t>(echo ? 0 : local ? -80 : -100);
    }
    return frames.mask();
}

TEST(EchoFilter, ARunRepeatsTheCallWhereTheMicrophoneHeardIt) {
    const std::vector<std::string> said{"we", "ship", "today"};
    const auto mask = callThenUser().withDelay(delay120);
    struct Case {
        const char* name;
        double micStart;
        std::vector<std::string> micWords = {"we", "ship", "today"};
        double systemStart = 5.0;
        std::optional<double> systemSegmentStart = std::nullopt;
        std::optional<EchoAnalysis::DelayFit> delay = delay120;
        bool echo = true;
    };
    const std::vector<Case> cases{
        {.name = "heard at the delay", .micStart = 5.12},
        {.name = "a second late", .micStart = 6.1},
        {.name = "beyond a second, its passage heard apart", .micStart = 6.6, .echo = false},
        {.name = "a second early", .micStart = 4.15},
        // An engine that times the call's words late within a long passage:
        // the passage was heard when the microphone's was.
        {.name = "timed 3 s apart within one passage", .micStart = 2.1, .systemSegmentStart = 1.0},
        {.name = "timed 3 s apart, the passages apart", .micStart = 2.1, .echo = false},
        {.name = "beyond the reach however long the passage",
         .micStart = 4.5,
         .systemStart = 15.0,
         .systemSegmentStart = 1.0,
         .echo = false},
        {.name = "two words are too short a run", .micStart = 5.12, .micWords = {"we", "ship"}, .echo = false},
        {.name = "other words", .micStart = 5.12, .micWords = {"we", "sip", "today"}, .echo = false},
        {.name = "no delay line", .micStart = 5.12, .delay = std::nullopt, .echo = false},
        // 1 ms more a second: 1.9 s late half an hour in, where 0.1 s would find nothing.
        {.name = "the delay at the word's time",
         .micStart = 1806.9,
         .systemStart = 1805.0,
         .delay = EchoAnalysis::DelayFit{3, 3, 3, 100.0, 3600.0}},
    };
    for (const Case& c : cases) {
        TranscriptSegment system = segment("sys", "system", wordsFrom(said, c.systemStart));
        if (c.systemSegmentStart) system.start = *c.systemSegmentStart;
        const auto t = transcript({system, segment("mic", "mic", wordsFrom(c.micWords, c.micStart))});
        std::vector<WordSpan> expected;
        if (c.echo) expected.push_back({"mic", 0, static_cast<std::int64_t>(c.micWords.size())});
        EXPECT_EQ(EchoFilter::delayedEchoSpans(t.segments, mask.withDelay(c.delay), {}), expected) << c.name;
    }
}

TEST(EchoFilter, EditedWordsBreakARunAndWordsLeftOutTakePartInIt) {
    const auto mask = callThenUser().withDelay(delay120);
    const auto system = segment("sys", "system", wordsFrom({"we", "ship", "it", "today", "now"}, 5.0));
    const auto heard = segment("mic", "mic", wordsFrom({"we", "ship", "it", "today", "now"}, 5.12));
    EXPECT_EQ(EchoFilter::delayedEchoSpans({system, heard}, mask, {{"mic", 1}}),
              (std::vector<WordSpan>{{"mic", 0, 1}, {"mic", 2, 5}}));

    TranscriptSegment edited = heard;
    edited.fixes = std::vector<TranscriptWordFix>{{1, 2, "ship", TranscriptWordFixKind::reviewEdit}};
    EXPECT_EQ(EchoFilter::delayedEchoSpans({system, edited}, mask, {}), (std::vector<WordSpan>{{"mic", 2, 5}}))
        << "two words before the edited one are too short a run";

    TranscriptSegment untimed = heard;
    untimed.words.clear();
    untimed.start = 5.12;
    untimed.end = 7.12;
    EXPECT_TRUE(EchoFilter::delayedEchoSpans({system, untimed}, mask, {}).empty())
        << "words whose times were estimated are left to the text";
}

TEST(EchoFilter, TheMaskGivesTheUserTheWordsTheUserSaidOverTheCall) {
    // The far side says "please send them" from 2.9 s; the microphone hears it
    // from 3.02 s. The user's first word, timed from 3.6 s, lies in the call's
    // sound by the mask.
    const auto call = segment("sys", "system", wordsFrom({"please", "send", "them"}, 2.9, 0.3));
    const auto earlyCall = segment("sys", "system", wordsFrom({"please", "send", "them"}, 0.5, 0.3));
    struct Case {
        const char* name;
        TranscriptSegment system;
        std::vector<SpokenWord> mic;
        std::optional<EchoAnalysis::DelayFit> delay;
        std::unordered_set<WordRef> excluding;
        std::optional<std::pair<double, double>> echoIsland;
        std::vector<WordSpan> echo;
    };
    const std::vector<Case> cases{
        {"the first word of the user's passage", call, {{"sounds", 3.6}, {"good", 4.1}, {"alice", 4.5}}, delay120,
         {}, {}, {}},
        {"without the echo's delay the mask decides", call, {{"sounds", 3.6}, {"good", 4.1}, {"alice", 4.5}},
         std::nullopt, {}, {}, {{"mic", 0, 1}}},
        {"the far side was silent then: the call's sound alone", earlyCall,
         {{"sounds", 3.6}, {"good", 4.1}, {"alice", 4.5}}, delay120, {}, {}, {{"mic", 0, 1}}},
        {"a word the far side said then", call, {{"them", 3.6}, {"good", 4.1}, {"alice", 4.5}}, delay120, {}, {},
         {{"mic", 0, 1}}},
        {"a passage of one word", call, {{"sounds", 3.6}}, delay120, {}, {}, {{"mic", 0, 1}}},
        {"its neighbour left out", call, {{"sounds", 3.6}, {"good", 4.1}, {"alice", 4.5}}, delay120, {{"mic", 1}},
         {}, {{"mic", 0, 1}}},
        {"the user's words, the call's words among them", call,
         {{"i", 4.2}, {"agree", 5.0}, {"fully", 5.6}}, delay120, {}, std::make_pair(5.0, 5.4), {{"mic", 1, 2}}},
        {"a word over the call between the user's", segment("sys", "system", {{"team", 4.9}}),
         {{"i", 4.2}, {"agree", 5.0}, {"fully", 5.6}}, delay120, {}, std::make_pair(5.0, 5.4), {}},
        {"two words over the call are the mask's", segment("sys", "system", {{"team", 4.9}}),
         {{"i", 4.2}, {"do", 5.0}, {"agree", 5.1}, {"fully", 5.6}}, delay120, {}, std::make_pair(5.0, 5.45),
         {{"mic", 1, 3}}},
        // Repeats of the call at its delay are echo even where the mask hears the user.
        {"the call repeated over the user's sound", segment("sys", "system", wordsFrom({"we", "ship", "today"}, 4.1)),
         wordsFrom({"we", "ship", "today"}, 4.22), delay120, {}, {}, {{"mic", 0, 3}}},
    };
    for (const Case& c : cases) {
        const auto t = transcript({c.system, segment("mic", "mic", c.mic)});
        const auto mask = callThenUser(c.echoIsland).withDelay(c.delay);
        EXPECT_EQ(EchoFilter::acousticEchoSpans(t, mask, c.excluding), c.echo) << c.name;
    }
}

}  // namespace EchoFilterTests
}  // namespace auren

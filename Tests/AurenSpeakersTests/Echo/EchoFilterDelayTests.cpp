// The echo judgement of microphone words at the echo's delay: the runs that
// repeat the call where the microphone heard it, and the user's words the
// mask alone would give to the far side.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "AurenSpeakers/Echo/EchoFilter.hpp"
#include "AurenSpeakersTests/EchoMaskTestSupport.hpp"
#include "Support/RecordBuilders.hpp"

namespace auren {
namespace EchoFilterDelayTests {

using testsupport::SpokenWord;

// The microphone hears the call 120 ms late.
const EchoAnalysis::DelayFit delay120{3, 3, 3, 120.0, 0.0};

TranscriptSegment segment(std::string id, std::string track, const std::vector<SpokenWord>& words) {
    return testsupport::spokenSegment(std::move(id), std::move(track), words);
}

Transcript transcript(std::vector<TranscriptSegment> segments) {
    Transcript t;
    t.id = "T";
    t.segments = std::move(segments);
    return t;
}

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

TEST(EchoFilterAtTheDelay, ARunRepeatsTheCallWhereTheMicrophoneHeardIt) {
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

TEST(EchoFilterAtTheDelay, EditedWordsBreakARunAndWordsLeftOutTakePartInIt) {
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

TEST(EchoFilterAtTheDelay, TheMaskGivesTheUserTheWordsTheUserSaidOverTheCall) {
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

}  // namespace EchoFilterDelayTests
}  // namespace auren

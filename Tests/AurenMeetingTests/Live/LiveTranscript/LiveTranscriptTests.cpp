/*
 * Checks how `LiveTranscript::paragraphs` turns final segments, volatile segments, hints and an
 * optional echo mask into the paragraphs of the live view. Most tests flatten the result with
 * `shown` into lines such as "mic[Ada]: one | two", where the bar parts two runs; where word
 * ranges or times matter, they look at the runs themselves. Echo parameters come from the meeting
 * mode and decide whether microphone words can be hidden as echo. The mask is tried both with and
 * without a delay, because the two are judged differently.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenMeeting/Live/LiveTranscript/LiveTranscript.hpp"
#include "LiveSessionTestSupport.hpp"

namespace auren {
namespace LiveTranscriptTests {

using testsupport::livePhrase;
using testsupport::speakerHint;
using testsupport::textHint;
using Volatile = std::map<std::string, std::vector<TranscriptSegment>>;

// Each paragraph as "track[name]: text | text".
std::vector<std::string> shown(const std::vector<LiveParagraph>& paragraphs) {
    std::vector<std::string> lines;
    for (const auto& paragraph : paragraphs) {
        std::string line = paragraph.track;
        if (paragraph.speakerName) line += "[" + *paragraph.speakerName + "]";
        line += ":";
        const char* separator = " ";
        for (const auto& run : paragraph.runs) {
            line += separator + run.text;
            separator = " | ";
        }
        lines.push_back(line);
    }
    return lines;
}

// Without a mode there are no echo parameters, as in an in-person meeting, so nothing is hidden as
// echo. No mask is passed either; tests that need one call `paragraphs` themselves.
std::vector<std::string> shown(const std::vector<TranscriptSegment>& finals, const Volatile& volatileSegments = {},
                               const std::vector<LiveHint>& hints = {},
                               std::optional<MeetingMode> mode = std::nullopt) {
    const auto echo = mode ? LiveTranscript::echoParameters(*mode) : std::nullopt;
    return shown(LiveTranscript::paragraphs(finals, volatileSegments, echo, hints));
}

using Lines = std::vector<std::string>;

TEST(LiveTranscript, ShowsNothingWithoutWordsOrLettersAndTakesMicForNoTrack) {
    EXPECT_TRUE(LiveTranscript::paragraphs({}, {}, std::nullopt, {}).empty());
    TranscriptSegment blank;
    blank.id = "blank";
    blank.text = "  \n";
    TranscriptSegment untracked;
    untracked.id = "u";
    untracked.text = "  plain words ";
    untracked.start = 3;
    untracked.end = 4;
    // Blank text and bare punctuation give no piece at all. The third segment has no word list, so
    // its trimmed text is shown whole, and its unset track counts as "mic".
    EXPECT_EQ(shown({blank, livePhrase("p", "mic", 1, "... \u2014 ?!"), untracked}), (Lines{"mic: plain words"}));

    const auto phrase = livePhrase("A", "mic", 2, "we ship");
    const auto paragraphs = LiveTranscript::paragraphs({phrase}, {}, std::nullopt, {});
    ASSERT_EQ(paragraphs.size(), 1u);
    EXPECT_EQ(paragraphs[0].start, 2);
    EXPECT_TRUE(paragraphs[0].isFinal());
    EXPECT_EQ(paragraphs[0].runs[0], (LiveRun{"we ship", true, "A", 0, 2, 2.0, phrase.words[1].end, std::nullopt}));
}

TEST(LiveTranscript, HidesVolatileWordsThatAFinalSpanOfTheirTrackCovers) {
    TranscriptSegment final = livePhrase("F", "mic", 10.0, "final words");
    final.end = 12.0;
    struct Case {
        double start;
        std::string track;
        bool shown;
    };
    // The hidden range lies a little before the span itself: 9.95 is hidden though the span starts
    // at 10.0, and 11.95 is shown though it ends at 12.0. So a word's start alone is not what is
    // held against the span.
    const std::vector<Case> cases{{9.9, "mic", true},     {9.95, "mic", false},  {11.9, "mic", false},
                                  {11.95, "mic", true},   {9.95, "system", true}, {11.9, "system", true}};
    for (const auto& c : cases) {
        const auto lines = shown({final}, Volatile{{c.track, {livePhrase("v", c.track, c.start, "vol")}}});
        const bool found = std::any_of(lines.begin(), lines.end(),
                                       [](const std::string& line) { return line.find("vol") != std::string::npos; });
        EXPECT_EQ(found, c.shown) << c.track << " " << c.start;
    }
    const auto paragraphs = LiveTranscript::paragraphs(
        {}, Volatile{{"mic", {livePhrase("x", "mic", 1, "still talking")}}}, std::nullopt, {});
    ASSERT_EQ(paragraphs.size(), 1u);
    EXPECT_FALSE(paragraphs[0].isFinal());
    EXPECT_EQ(paragraphs[0].runs[0], (LiveRun{"still talking", false}));
}

TEST(LiveTranscript, ParagraphsBreakAtLongGapsTracksAndSpeakerNames) {
    const auto alpha = livePhrase("A", "mic", 0, "alpha", 1.0);  // ends at 1.0
    // The gap runs from the end of one piece to the start of the next: 9.0 - 1.0 = 8.0 s still
    // joins them, while 8.01 s breaks the paragraph.
    EXPECT_EQ(shown({alpha, livePhrase("B", "mic", 9.0, "beta")}), (Lines{"mic: alpha | beta"}));
    EXPECT_EQ(shown({alpha, livePhrase("B", "mic", 9.01, "beta")}), (Lines{"mic: alpha", "mic: beta"}));

    // Pieces are placed by start, so interleaved tracks alternate.
    EXPECT_EQ(shown({livePhrase("m1", "mic", 0, "one"), livePhrase("m2", "mic", 2, "three"),
                     livePhrase("s1", "system", 1, "two"), livePhrase("s2", "system", 3, "four")}),
              (Lines{"mic: one", "system: two", "mic: three", "system: four"}));

    const std::vector<TranscriptSegment> three{livePhrase("a", "mic", 0, "one"), livePhrase("b", "mic", 1, "two"),
                                               livePhrase("c", "mic", 2, "three")};
    EXPECT_EQ(shown(three, {}, {speakerHint("h", "Ada", "b")}), (Lines{"mic: one", "mic[Ada]: two", "mic: three"}));
    // Names are compared after cleaning: " Ada\n" becomes "Ada", so the two pieces share one
    // paragraph.
    EXPECT_EQ(shown(three, {}, {speakerHint("h1", "Ada", "a"), speakerHint("h2", " Ada\n", "b")}),
              (Lines{"mic[Ada]: one | two", "mic: three"}));
}

TEST(LiveTranscript, HintsChangeOnlyTheFinalPieceWithExactlyTheirWords) {
    const std::vector<TranscriptSegment> finals{livePhrase("S", "mic", 5, "meat loaf"),
                                                livePhrase("T", "system", 7, "hello there")};
    struct Case {
        const char* what;
        std::vector<LiveHint> hints;
        Lines lines;
    };
    // A hint must name the piece's whole word range: 0 to 2 fits "meat loaf", 0 to 1 changes
    // nothing. Hints apply in list order and the last one wins; hint 4 still quotes "meat loaf"
    // after hint 3 wrote "x1", so it goes by the original words. Cleaning folds inner white space
    // into one blank, and a name left empty takes back the earlier "Ada".
    const std::vector<Case> cases{
        {"text", {textHint("1", "meat loaf", " meet loaf\n", "S", 0, 2)}, {"mic: meet loaf", "system: hello there"}},
        {"another range", {textHint("1", "meat", "meet", "S", 0, 1)}, {"mic: meat loaf", "system: hello there"}},
        {"name cleaned", {speakerHint("1", "  Ada \n Lovelace ", "T", 0, 2)},
         {"mic: meat loaf", "system[Ada Lovelace]: hello there"}},
        {"a later hint overwrites",
         {speakerHint("1", "Ada", "T", 0, 2), speakerHint("2", "Grace", "T", 0, 2),
          textHint("3", "meat loaf", "x1", "S", 0, 2), textHint("4", "meat loaf", "meatloaf", "S", 0, 2)},
         {"mic: meatloaf", "system[Grace]: hello there"}},
        {"a name that cleans to nothing", {speakerHint("1", "Ada", "T", 0, 2), speakerHint("2", "\t", "T", 0, 2)},
         {"mic: meat loaf", "system: hello there"}},
    };
    for (const auto& c : cases) EXPECT_EQ(shown(finals, {}, c.hints), c.lines) << c.what;

    const auto paragraphs =
        LiveTranscript::paragraphs(finals, {}, std::nullopt, {textHint("1", "meat loaf", "meet loaf", "S", 0, 2)});
    // The hint swaps the text alone. Segment id, word range and times stay those of the original
    // words, so the piece can still be found by them.
    EXPECT_EQ(paragraphs[0].runs[0], (LiveRun{"meet loaf", true, "S", 0, 2, 5.0, finals[0].words[1].end, std::nullopt}));

    // Volatile pieces take no hints.
    const auto volatileOnly = shown({}, Volatile{{"mic", {livePhrase("v", "mic", 1, "soon")}}},
                                    {textHint("1", "soon", "later", "volatile:mic:0", 0, 1)});
    EXPECT_EQ(volatileOnly, (Lines{"mic: soon"}));
}

TEST(LiveTranscript, InACallMicrophoneWordsThatRepeatTheSystemAudioHide) {
    // Each microphone word comes 0.5 s after the same system word, within the 1.0 s echo window
    // that a call sets.
    const auto system = livePhrase("sys", "system", 10.0, "we ship today", 0.4);
    const auto mic = livePhrase("mic", "mic", 10.5, "we ship today", 0.4);
    EXPECT_EQ(shown({system, mic}, {}, {}, MeetingMode::call), (Lines{"system: we ship today"}));
    EXPECT_EQ(shown({system, mic}, {}, {}, MeetingMode::inPerson),
              (Lines{"system: we ship today", "mic: we ship today"}));
    EXPECT_EQ(shown({system, mic}), (Lines{"system: we ship today", "mic: we ship today"}));
}

TEST(LiveTranscript, WordsLeftAroundHiddenEchoBecomeSeparateRuns) {
    const auto system = livePhrase("sys", "system", 10.0, "we ship today", 0.4);
    TranscriptSegment mic = livePhrase("mic", "mic", 10.1, "Well, we ship today. Right?", 0.4);
    // At 0.4 s a word, the microphone's "we" starts at 10.5 s and the system's at 10.0 s. Hiding
    // words 1 to 3 leaves word 0 and word 4. The hint covers 0 to 5, a range neither run has, so
    // "changed" does not appear.
    const auto paragraphs = LiveTranscript::paragraphs(
        {system, mic}, {}, LiveTranscript::echoParameters(MeetingMode::call),
        {textHint("1", "Well, we ship today. Right?", "changed", "mic", 0, 5)});
    EXPECT_EQ(shown(paragraphs), (Lines{"system: we ship today", "mic: Well, | Right?"}));
    ASSERT_EQ(paragraphs.size(), 2u);
    const auto& runs = paragraphs[1].runs;
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ((std::pair{runs[0].firstWord, runs[0].endWord}), (std::pair{std::optional<std::int64_t>(0),
                                                                          std::optional<std::int64_t>(1)}));
    EXPECT_EQ((std::pair{runs[1].firstWord, runs[1].endWord}), (std::pair{std::optional<std::int64_t>(4),
                                                                          std::optional<std::int64_t>(5)}));

    // A word whose place in the text is not sound shows its own text.
    mic.words[4].utf16Offset = 400;
    // The segment's text would give "Right?" with its question mark; the word's own text has none,
    // so the output shows which of them was used.
    mic.words[4].text = "Right";
    EXPECT_EQ(shown({system, mic}, {}, {}, MeetingMode::call), (Lines{"system: we ship today", "mic: Well, | Right"}));
}

// Echo (0 dB) over [10, 13) s, the user's own speech (local, -20 dB) over
// [20, 23) s, silence elsewhere, up to 30 s.
AcousticEchoMask liveCallMask() {
    std::vector<std::uint8_t> classes;
    std::vector<std::int8_t> levels;
    // The frame's centre decides its class and also ends the loop, so no frame length is assumed
    // here. Both ranges are half open: a centre at exactly 13 is no longer echo.
    for (std::int64_t frame = 0; AcousticEchoMask::centre(frame) < 30; ++frame) {
        const double t = AcousticEchoMask::centre(frame);
        const bool echo = t >= 10 && t < 13;
        const bool local = t >= 20 && t < 23;
        classes.push_back(static_cast<std::uint8_t>(echo    ? AcousticEchoMask::FrameClass::echo
                                                    : local ? AcousticEchoMask::FrameClass::local
                                                            : AcousticEchoMask::FrameClass::silence));
        // Levels are in half decibels: -40 stands for the -20 dB of the user's speech. Silence
        // gets -128, the lowest value of the type.
        levels.push_back(static_cast<std::int8_t>(echo ? 0 : local ? -40 : -128));
    }
    return *AcousticEchoMask::make(std::move(classes), std::move(levels));
}

// `heard` runs from 10.1 to 11.7 s and the volatile "and so" from 12.0 to 12.8 s. Both lie inside
// the echo and vanish although their words differ from the system's. `mine`, at 20.0 to 22.0 s,
// lies in the local range and stays.
TEST(LiveTranscript, TheEchoMaskHidesTheCallsSoundFromTheMicrophoneOnly) {
    // The microphone heard the call in words of its own (no text match).
    const auto system = livePhrase("sys", "system", 10.0, "we ship today", 0.4);
    const auto heard = livePhrase("heard", "mic", 10.1, "she sips to die", 0.4);
    const auto mine = livePhrase("mine", "mic", 20.0, "i need one more week", 0.4);
    TranscriptSegment edited = livePhrase("edited", "mic", 11.0, "ship it", 0.4);
    // The fix covers word 1 only, "it". Both words of the segment lie in the echo, yet just "ship"
    // is hidden.
    edited.fixes = std::vector<TranscriptWordFix>{{1, 2, "it", TranscriptWordFixKind::reviewEdit}};
    const Volatile heardNow{{"mic", {livePhrase("v", "mic", 12.0, "and so", 0.4)}}};
    const auto echo = LiveTranscript::echoParameters(MeetingMode::call);
    const auto mask = liveCallMask();

    EXPECT_EQ(shown(LiveTranscript::paragraphs({system, heard, mine}, heardNow, echo, {}, mask)),
              (Lines{"system: we ship today", "mic: i need one more week"}));
    EXPECT_EQ(shown(LiveTranscript::paragraphs({system, edited}, {}, echo, {}, mask)),
              (Lines{"system: we ship today", "mic: it"}))
        << "a word edited in review stays";
    // The user's words over the call's: the mask keeps what the call does not explain.
    const auto overTheCall = livePhrase("over", "mic", 12.4, "wait i need", 0.4);  // 12.4 to 13.6 s
    std::vector<std::uint8_t> classes = mask.classes();
    std::vector<std::int8_t> levels = mask.echoLevels();
    // Overwrites 12.8 to 13.6 s, the time of "i" and "need", as local. "wait", at 12.4 to 12.8 s,
    // stays in the echo and is the one word to go.
    for (std::int64_t frame = mask.firstFrame(12.8); frame < mask.firstFrame(13.6); ++frame) {
        classes[static_cast<std::size_t>(frame)] = static_cast<std::uint8_t>(AcousticEchoMask::FrameClass::local);
        levels[static_cast<std::size_t>(frame)] = -40;
    }
    const auto doubleTalk = *AcousticEchoMask::make(std::move(classes), std::move(levels));
    EXPECT_EQ(shown(LiveTranscript::paragraphs({system, overTheCall}, {}, echo, {}, doubleTalk)),
              (Lines{"system: we ship today", "mic: i need"}));
    // Without a mask only the words' text gives the echo away.
    EXPECT_EQ(shown(LiveTranscript::paragraphs({system, heard}, {}, echo, {})),
              (Lines{"system: we ship today", "mic: she sips to die"}));
}

// The live view judges the microphone as the transcript files do: at the
// delay the echo check found, against the call's words.
TEST(LiveTranscript, TheMicrophoneIsJudgedAtTheEchosDelayAgainstTheCallsWords) {
    // The user answers from 13 s, straight after the call.
    const auto call = liveCallMask();
    std::vector<std::uint8_t> classes = call.classes();
    std::vector<std::int8_t> levels = call.echoLevels();
    for (std::int64_t frame = call.firstFrame(13.0); frame < call.firstFrame(16.0); ++frame) {
        classes[static_cast<std::size_t>(frame)] = static_cast<std::uint8_t>(AcousticEchoMask::FrameClass::local);
        levels[static_cast<std::size_t>(frame)] = -40;
    }
    const auto answered = *AcousticEchoMask::make(std::move(classes), std::move(levels));
    // Classes and levels stay the same, so differences between the paired expectations below come
    // from the delay.
    const auto atTheDelay = answered.withDelay(EchoAnalysis::DelayFit{3, 3, 3, 60.0, 0.0});
    const auto echo = LiveTranscript::echoParameters(MeetingMode::call);

    // The user's first word, timed 12.6 to 13.0 s, in the call's sound while the
    // far side still speaks; none of its words.
    const auto system = livePhrase("sys", "system", 12.0, "we ship today", 0.4);
    // "wait" lies wholly in the echo range, and "i" starts at 13.0 s with the local one. With the
    // delay, "wait" is also held against the system's words, matches none and stays; without it,
    // its place in the echo is enough to hide it.
    const auto answer = livePhrase("answer", "mic", 12.6, "wait i need", 0.4);
    EXPECT_EQ(shown(LiveTranscript::paragraphs({system, answer}, {}, echo, {}, atTheDelay)),
              (Lines{"system: we ship today", "mic: wait i need"}));
    EXPECT_EQ(shown(LiveTranscript::paragraphs({system, answer}, {}, echo, {}, answered)),
              (Lines{"system: we ship today", "mic: i need"}))
        << "without the delay the mask alone decides";

    // The call repeated, timed half a second early, where the mask hears the user.
    const auto later = livePhrase("sys2", "system", 20.0, "we ship today", 0.4);
    const auto early = livePhrase("early", "mic", 19.5, "we ship today", 0.4);
    // The microphone words start at 19.5, 19.9 and 20.3 s, each 0.5 s ahead of its system twin,
    // and the mask marks no echo there. With the delay the matching text hides them. Without it
    // they stay and, starting first, come before the system's paragraph.
    EXPECT_EQ(shown(LiveTranscript::paragraphs({later, early}, {}, echo, {}, atTheDelay)),
              (Lines{"system: we ship today"}));
    EXPECT_EQ(shown(LiveTranscript::paragraphs({later, early}, {}, echo, {}, answered)),
              (Lines{"mic: we ship today", "system: we ship today"}));
}

TEST(LiveTranscript, EchoParametersFollowTheMeetingMode) {
    const auto call = LiveTranscript::echoParameters(MeetingMode::call);
    ASSERT_TRUE(call);
    // Starting from `v1` and comparing the whole value means that no parameter but the echo window
    // may differ from it.
    AlignmentParameters expected = AlignmentParameters::v1;
    expected.echoWindowSeconds = 1.0;
    EXPECT_EQ(*call, expected);
    EXPECT_FALSE(LiveTranscript::echoParameters(MeetingMode::inPerson));
}

}  // namespace LiveTranscriptTests
}  // namespace auren

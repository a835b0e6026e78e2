/*
 * Checks how deep transcription handles sound and time: where a piece of audio is cut, how loud a
 * stretch of it is, which recorded words fall into it, and how the engine's segments return to the
 * session's clock and become transcript segments. Three time scales meet here: piece time counts
 * from the start of a piece, rendered time adds the piece's start, and the spans of the time map
 * lead from rendered to session time. Short builders make samples, words and segments for tables
 * of cases. One test also passes its segments on to the transcript guards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "AurenCore/Base/UUID.hpp"
#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepAudio.hpp"
#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepTranscriptGuards.hpp"
#include "Support/RecordBuilders.hpp"

namespace auren {
namespace DeepAudioTests {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// `count` samples of `value`, with [from, to) set to `other`.
std::vector<float> samples(std::size_t count, float value, std::size_t from = 0, std::size_t to = 0, float other = 0) {
    std::vector<float> result(count, value);
    for (std::size_t i = from; i < to && i < count; ++i) result[i] = other;
    return result;
}

// Rounds to the nearest sample, so a time such as 1.962 s does not slip down a sample through
// floating-point error. The time must not be negative, because the cast would wrap it to a huge
// index.
std::size_t at(double seconds) { return static_cast<std::size_t>(std::llround(seconds * DeepAudio::sampleRate)); }

// The search goes in windows of 1600 samples placed end to end from the search start, and the cut
// is the quietest window's start plus 800. A search start of 8400 in 10,000 samples leaves the one
// window 8400...10000 and cuts at 9200. With no whole window the result is the sample count
// itself, which means no cut.
TEST(DeepAudio, QuietestCutPicksTheMiddleOfTheQuietestWholeWindow) {
    struct Case {
        std::vector<float> samples;
        std::int64_t searchFrom;
        std::size_t cut;
        const char* why;
    };
    std::vector<float> twoQuiet = samples(10000, 0.5f, 1600, 3200, 0.1f);
    for (std::size_t i = 4800; i < 6400; ++i) twoQuiet[i] = 0.1f;
    // Searched from 1000, the windows are 1000...2600 at 0.9 and 2600...4200 at 0.5, so the cut is
    // 2600 + 800 = 3400. The zeros from 4200 on are quieter but fill only half a window.
    std::vector<float> louderFirst = samples(5000, 0.9f, 2600, 4200, 0.5f);
    for (std::size_t i = 4200; i < 5000; ++i) louderFirst[i] = 0;
    const Case cases[] = {
        {samples(10000, 0.5f), 9000, 10000, "fewer than 1600 samples after the start: no cut"},
        {samples(10000, 0.5f), 8400, 9200, "exactly one whole window"},
        {samples(10000, 0.5f, 3200, 4800), -5, 4000, "a negative start searches from 0"},
        {samples(10000, 0.5f, 3200, 4800), 0, 4000, "windows start at the search start"},
        {samples(10000, 0.5f), 20000, 10000, "a start beyond the samples: no cut"},
        {twoQuiet, 0, 2400, "equally quiet windows: the earlier one"},
        {samples(10000, 0.0f), 1000, 1800, "all zero: the first window"},
        {louderFirst, 1000, 3400, "4,000 samples hold two windows; the silent last 800 are never examined"},
        {samples(10000, 0.5f, 2000, 3600), 1000, 1800 + 1600,
         "windows step from the search start, not from sample 0"},
        {{}, 0, 0, "no samples"},
    };
    for (const Case& c : cases) EXPECT_EQ(DeepAudio::quietestCut(c.samples, c.searchFrom), c.cut) << c.why;
}

// Each row that is not empty has one magnitude throughout, so its level is 20 times the base-10
// logarithm of that magnitude: 1 gives 0 dB and 0.5 about -6.02 dB. 1e-7 would give -140 dB and is
// raised to the floor of -120, which zeros and an empty input get too.
TEST(DeepAudio, LevelOfSamples) {
    struct Case {
        std::vector<float> samples;
        double level;
        const char* why;
    };
    std::vector<float> square(3200);
    for (std::size_t i = 0; i < square.size(); ++i) square[i] = (i / 40) % 2 == 0 ? 1.0f : -1.0f;
    const Case cases[] = {
        {{}, -120, "empty"},
        {samples(1000, 0.0f), -120, "zeros"},
        {square, 0, "a full-scale square wave"},
        {samples(1000, 0.5f), 20 * std::log10(0.5), "half scale"},
        {samples(1000, 0.1f, 0, 500, -0.1f), 20 * std::log10(0.1f), "the sign does not matter"},
        {samples(1000, 1e-7f), -120, "never below the floor"},
    };
    for (const Case& c : cases) EXPECT_NEAR(DeepAudio::levelDB(c.samples), c.level, 1e-6) << c.why;
}

// Which samples a stretch of piece time measures: a burst of sound inside the
// measured samples lifts the level above the floor, one outside does not.
TEST(DeepAudio, LevelOfAStretchMeasuresAtLeastATenthOfASecond) {
    struct Case {
        double from;
        double to;
        double burstFrom;
        double burstTo;
        bool heard;
        const char* why;
    };
    // Widening goes around the middle: 2.0...2.02 has its middle at 2.01, and 0.05 s to each side
    // gives 1.96...2.06. For 3.0...1.0 the end is first set to the start, so the stretch is
    // 3.0...3.0 and becomes 2.95...3.05. A reversed stretch thus stays near its start instead of
    // having its ends swapped.
    const Case cases[] = {
        {2.0, 2.02, 2.005, 2.015, true, "inside the stretch"},
        {2.0, 2.02, 1.962, 1.97, true, "a short stretch is widened back to 1.96 s"},
        {2.0, 2.02, 2.05, 2.058, true, "and forward to 2.06 s"},
        {2.0, 2.02, 1.94, 1.958, false, "not before 1.96 s"},
        {2.0, 2.02, 2.062, 2.08, false, "not after 2.06 s"},
        {3.0, 1.0, 2.952, 2.96, true, "a reversed stretch ends where it starts and is widened"},
        {3.0, 1.0, 1.5, 2.94, false, "a reversed stretch never measures its other end"},
        {1.0, 1.5, 1.2, 1.3, true, "a long stretch is not narrowed"},
        {1.0, 1.5, 1.51, 1.6, false, "nor widened"},
        {3.9, 9.0, 3.95, 4.0, true, "a stretch past the end measures the samples inside"},
        {-1.0, 0.05, 0.0, 0.04, true, "a stretch before the start measures the samples inside"},
    };
    for (const Case& c : cases) {
        const auto piece = samples(at(4.0), 0.0f, at(c.burstFrom), at(c.burstTo), 0.5f);
        EXPECT_EQ(DeepAudio::levelDB(piece, c.from, c.to) > -120, c.heard) << c.why;
    }
}

TEST(DeepAudio, LevelOfAStretchOutsideThePieceIsTheFloor) {
    const auto loud = samples(at(4.0), 0.5f);
    // The stretch 3.5...9.0 is cut to the end of the 4 s piece, so it must measure the same
    // samples as this tail and give the same level, without the missing 5 s counting as silence.
    const auto tail = std::span<const float>(loud).subspan(at(3.5));
    EXPECT_DOUBLE_EQ(DeepAudio::levelDB(loud, 3.5, 9.0), DeepAudio::levelDB(tail));
    struct Case {
        double from;
        double to;
        const char* why;
    };
    // The piece is loud all through, so the floor here means that no sample was measured. 1e300 is
    // finite, yet as a sample index it fits no integer type, so a test for finite times alone
    // would not catch it.
    const Case cases[] = {
        {5.0, 6.0, "wholly after the end"},
        {-3.0, -1.0, "wholly before the start"},
        {nan, 1.0, "a start that is not a number"},
        {1.0, inf, "an end that is not finite"},
        {-inf, 1.0, "a start that is not finite"},
        {1e300, 2e300, "beyond any index"},
    };
    for (const Case& c : cases) EXPECT_EQ(DeepAudio::levelDB(loud, c.from, c.to), -120) << c.why;
}

TimedWord timed(std::string text, double start, double end) {
    return TimedWord{std::move(text), start, end, 0, 0, std::nullopt};
}

TranscriptSegment recordedSegment(std::optional<std::string> track, std::vector<TimedWord> words, double start = 0,
                                  double end = 0, std::string text = "words") {
    return testsupport::trackSegment(std::move(track), start, end, std::move(text), std::move(words), newUUIDString());
}

TEST(DeepAudio, RecordedWordsOfAPiece) {
    Transcript recorded;
    // The words are out of order within and across segments, so the sorted result below is not an
    // accident of the input. The last segment has no words: its two-word text is spread evenly
    // over 6...8 s, which gives starts at 6 and 7.
    recorded.segments = {
        recordedSegment("microphone", {timed("five", 5.0, 5.5), timed("one", 1.0, 1.5)}),
        recordedSegment(std::nullopt, {timed("three", 3.0, 3.5)}),
        recordedSegment("system", {timed("two", 2.0, 2.5)}),
        recordedSegment("microphone", {}, 6.0, 8.0, "estimated words"),
    };
    const std::vector<RenderSpan> none;
    EXPECT_EQ(DeepAudio::recordedWords(&recorded, "microphone", none, 0, 600), (std::vector<double>{1, 3, 5, 6, 7}))
        << "words without a track count for every track; segments without words are estimated; sorted";
    EXPECT_EQ(DeepAudio::recordedWords(&recorded, "system", none, 0, 600), (std::vector<double>{2, 3}));
    EXPECT_EQ(DeepAudio::recordedWords(nullptr, "microphone", none, 0, 600), std::vector<double>{});

    // The piece covers 10...610 s and a word is judged by its start: 609.5 becomes 599.5 and is
    // in, 610.0 becomes 600 and is out. The word at 9.9 ends at 10.0 and still does not count.
    Transcript edges;
    edges.segments = {recordedSegment("microphone", {timed("a", 10.0, 10.1), timed("b", 609.5, 609.6),
                                                     timed("c", 610.0, 610.1), timed("d", 9.9, 10.0)})};
    EXPECT_EQ(DeepAudio::recordedWords(&edges, "microphone", none, 10, 600), (std::vector<double>{0, 599.5}))
        << "a word at 0 is in, one at exactly the piece's length is out, one before the piece is out";
}

TEST(DeepAudio, RecordedWordsMoveThroughTheTimeMap) {
    Transcript recorded;
    recorded.segments = {recordedSegment("microphone", {timed("a", 5.0, 5.5), timed("gap", 50.0, 50.5),
                                                        timed("b", 105.0, 105.5), timed("edge", 10.0, 10.5)})};
    // A span holds its rendered start, its session start and its length. Session time 105 lies 5 s
    // into the second span and so is rendered at 10 + 5 = 15, while 50 lies in neither span.
    const std::vector<RenderSpan> gapped{{0, 0, 10}, {10, 100, 10}};
    EXPECT_EQ(DeepAudio::recordedWords(&recorded, "microphone", gapped, 0, 600), (std::vector<double>{5, 15}))
        << "a word in no span is out; the end of a span belongs to no span unless the next starts there";
    const std::vector<RenderSpan> touching{{0, 0, 10}, {10, 10, 10}};
    EXPECT_EQ(DeepAudio::recordedWords(&recorded, "microphone", touching, 0, 600), (std::vector<double>{5, 10}));
    EXPECT_EQ(DeepAudio::recordedWords(&recorded, "microphone", gapped, 12, 600), (std::vector<double>{3}))
        << "rendered time minus the piece's start";
}

DeepTranscribedWord word(std::string text, double start, double end, std::optional<double> probability = 0.9) {
    return DeepTranscribedWord{std::move(text), start, end, probability};
}

DeepTranscribedSegment engineSegment(std::string text, double start, double end,
                                     std::vector<DeepTranscribedWord> words, bool unheard = false) {
    return DeepTranscribedSegment{std::move(text), start, end, std::move(words), unheard};
}

DeepHeardSegment heard(double start, double end, std::string text, std::vector<DeepTranscribedWord> words,
                       double level, bool unheard = false) {
    return DeepHeardSegment{"microphone", start, end, std::move(text), std::move(words), level, unheard};
}

// A readable form of heard segments for failure messages.
std::string described(const std::vector<DeepHeardSegment>& segments) {
    std::ostringstream out;
    for (const auto& segment : segments) {
        out << "\n  " << segment.track << " " << segment.start << "..." << segment.end << " '" << segment.text << "' "
            << segment.levelDB << " dB" << (segment.unheard ? " unheard" : "") << " words:";
        for (const auto& word : segment.words) out << " '" << word.text << "'@" << word.start << "..." << word.end;
    }
    return out.str();
}

// Levels rounded to a hundredth of a decibel, so that segments compare whole.
std::vector<DeepHeardSegment> rounded(std::vector<DeepHeardSegment> segments) {
    for (auto& segment : segments) segment.levelDB = std::round(segment.levelDB * 100) / 100;
    return segments;
}

// A word belongs to the span that holds its middle. Neighbouring words in the same span form one
// segment, and a change of span opens the next; each word then moves by its span's offset. In the
// first row the word at 15.5 lies 0.5 s into the span at 15, which starts at session 100, so it
// becomes 100.5.
TEST(DeepAudio, SessionSegmentsReturnToTheMeetingClock) {
    // Rendered 0...10 s is session 0...10 s (loud); 10...15 s is the silence
    // kept for a compressed gap; rendered 15...25 s is session 100...110 s
    // (quiet).
    const std::vector<RenderSpan> gapped{{0, 0, 10}, {15, 100, 10}};
    // The same audio is used with this map, although the map leaves no room for a kept silence.
    // That is why the word at rendered 10.5...11 gets -120 dB: the samples there are zero.
    const std::vector<RenderSpan> touching{{0, 0, 10}, {10, 100, 10}};
    const std::vector<RenderSpan> none;
    auto piece = samples(at(25), 0.5f, at(10), at(15), 0.0f);
    for (std::size_t i = at(15); i < piece.size(); ++i) piece[i] = 0.1f;
    const double loud = -6.02;
    const double quiet = -20;
    struct Case {
        std::vector<DeepTranscribedSegment> engine;
        const std::vector<RenderSpan>& map;
        double pieceStart;
        // When the timed words all lie in one span, the engine's text and bounds are kept, widened
        // to the words. Once a word falls into kept silence, text and bounds come from the
        // remaining words: 1...3 becomes 1...2.5 in the row with the lost word.
        std::vector<DeepHeardSegment> expected;
        const char* why;
    };
    // Segments without words have only their own bounds to go by. For 8...18 the parts are 8...10
    // and 15...18; the 3 s part wins and becomes 100...103. For 9...16 both parts last 1 s, so the
    // order decides. An unheard segment does not choose: 8...17 yields both 8...10 and 100...102.
    const Case cases[] = {
        {{engineSegment(" Hello there, again friend.", 8, 17,
                        {word(" Hello", 8, 8.5), word(" there,", 9, 9.5), word(" again", 15.5, 16),
                         word(" friend.", 16.25, 16.75)})},
         gapped, 0,
         {heard(8, 9.5, " Hello there,", {word(" Hello", 8, 8.5), word(" there,", 9, 9.5)}, loud),
          heard(100.5, 101.75, " again friend.", {word(" again", 100.5, 101), word(" friend.", 101.25, 101.75)},
                quiet)},
         "words on both sides of a gap: two segments, each with its words' text and its own level"},
        {{engineSegment(" a b c", 9, 11, {word(" a", 9, 9.5), word(" b", 10, 10), word(" c", 10.5, 11)})}, touching, 0,
         {heard(9, 10, " a b", {word(" a", 9, 9.5), word(" b", 10, 10)}, loud),
          heard(100.5, 101, " c", {word(" c", 100.5, 101)}, -120)},
         "a word whose middle is on the boundary of two spans goes to the earlier one"},
        {{engineSegment(" dropped", 8, 17, {}, true)}, gapped, 0,
         {heard(8, 10, "", {}, loud, true), heard(100, 102, "", {}, quiet, true)},
         "an unheard segment: one textless unheard segment per span part"},
        {{engineSegment(" Hello world.", 1, 3, {word(" Hello", 1.25, 1.5), word(" world.", 1.75, 3.5)})}, none, 0,
         {heard(1, 3.5, " Hello world.", {word(" Hello", 1.25, 1.5), word(" world.", 1.75, 3.5)}, loud)},
         "one span, every word: the engine's text, widened over the segment and its words"},
        {{engineSegment(" Hi.", 0.5, 1, {word(" Hi.", 0.5, 1)})}, none, 10,
         {heard(10.5, 11, " Hi.", {word(" Hi.", 10.5, 11)}, loud)},
         "times are the piece's start plus piece time; the level is read at piece time"},
        {{engineSegment(" a b a", 9, 16, {word(" a", 9, 9.5), word(" b", 15.5, 16), word(" a", 9.5, 9.75)})}, gapped, 0,
         {heard(9, 9.5, " a", {word(" a", 9, 9.5)}, loud), heard(100.5, 101, " b", {word(" b", 100.5, 101)}, quiet),
          heard(9.5, 9.75, " a", {word(" a", 9.5, 9.75)}, loud)},
         "a return to an earlier span opens a new segment"},
        {{engineSegment(" Hello there", 1, 3,
                        {word(" Hello", 1, 1.5), word(" lost", 12, 12.5), word(" there", 2, 2.5)})},
         gapped, 0, {heard(1, 2.5, " Hello there", {word(" Hello", 1, 1.5), word(" there", 2, 2.5)}, loud)},
         "a word in the kept silence is dropped, and the text is then made of the words"},
        {{engineSegment(" Hi there", 1, 3, {word(" Hi", 1, 1.5), word(" there", nan, 2.5)})}, none, 0,
         {heard(1, 3, " Hi there", {word(" Hi", 1, 1.5)}, loud)}, "a word without finite times is not a timed word"},
        {{engineSegment(" So", nan, 2, {word(" So", 1, 1.5)}), engineSegment(" So", 1, inf, {})}, none, 0, {},
         "segments with times that are not finite are dropped"},
        {{engineSegment("  ", 1, 2, {}), engineSegment(" x", 1, 2, {word("  ", 1, 1.5)})}, none, 0, {},
         "no text, or words without text: nothing"},
        {{engineSegment(" Long part ", 8, 18, {})}, gapped, 0, {heard(100, 103, " Long part ", {}, quiet)},
         "without words: the untrimmed text over the longest span part"},
        {{engineSegment(" Even ", 9, 16, {})}, gapped, 0, {heard(9, 10, " Even ", {}, loud)},
         "equally long parts: the earlier one"},
        {{engineSegment(" Nowhere", 11, 14, {})}, gapped, 0, {}, "without words and in no span: nothing"},
        {{engineSegment(" Back", 2, 1, {word(" Back", 2, 1.5)})}, none, 0,
         {heard(2, 2, " Back", {word(" Back", 2, 2)}, loud)}, "reversed times end where they start"},
    };
    for (const Case& c : cases) {
        // The samples are indexed by piece time, before the piece's start is added. In the row
        // with a start of 10 the level is read at 0.5...1, where the sound is loud, and not at
        // 10.5...11, where it is silent.
        const auto made = rounded(DeepAudio::sessionSegments(c.engine, piece, c.pieceStart, "microphone", c.map));
        EXPECT_EQ(made, c.expected) << c.why << described(made);
    }
}

// A segment whose words lie in one span takes the engine's start and end only
// inside that span, and the guards then judge it by its own span.
TEST(DeepAudio, AWholeSegmentWidensOnlyWithinTheSpanOfItsWords) {
    // Rendered 0...100 s is session 0...100 s; 100...105 s is the silence kept
    // for a compressed gap; rendered 105...200 s is session 1000...1095 s.
    const std::vector<RenderSpan> gapped{{0, 0, 100}, {105, 1000, 95}};
    // 0.005 gives 20 * log10(0.005), about -46.02 dB. Zeros from the kept silence would pull the
    // level down if they were measured, so the expected level shows that the stretch stops at the
    // span.
    const auto speech = samples(at(200), 0.005f, at(100), at(105), 0.0f);
    const auto silence = samples(at(200), 0.0f);
    const double quiet = -46.02;  // above the silence guard's threshold
    using Reference = std::vector<TranscriptSegment>;
    const Reference wordBeforeTheGap{recordedSegment("microphone", {timed("okay", 99, 99.75)}, 99, 99.75, "okay")};
    const Reference wordInItsSpan{recordedSegment("microphone", {timed("hello", 1000.5, 1001)}, 1000.5, 1001, "hello")};
    const std::vector<DeepTranscribedWord> afterTheGap{word(" Hello", 105.25, 105.5), word(" there.", 105.75, 106.25)};
    const std::vector<DeepTranscribedWord> heardAfterTheGap{word(" Hello", 1000.25, 1000.5),
                                                            word(" there.", 1000.75, 1001.25)};
    const std::vector<DeepTranscribedWord> beforeTheGap{word(" Hello", 98, 98.5), word(" there.", 98.75, 99)};
    struct Case {
        DeepTranscribedSegment engine;
        const std::vector<float>& piece;
        std::optional<Reference> reference;
        DeepHeardSegment expected;
        bool kept;
        const char* why;
    };
    // Bounds are clipped to the words' span before they move: 101...107 becomes 105...107 and then
    // 1000...1002, and 97...104 becomes 97...100. The end at 104 is nearer to the next span, yet
    // the words decide.
    const Case cases[] = {
        {engineSegment(" Hello there.", 101, 107, afterTheGap), speech, std::nullopt,
         heard(1000, 1002, " Hello there.", heardAfterTheGap, quiet), true,
         "starting in the kept silence: it starts with its span and its level is of speech only"},
        {engineSegment(" Hello there.", 97, 104, beforeTheGap), speech, std::nullopt,
         heard(97, 100, " Hello there.", beforeTheGap, quiet), true,
         "ending in the kept silence nearer the next span: it ends with its own span"},
        {engineSegment(" Hello there.", 105.125, 107, afterTheGap), speech, std::nullopt,
         heard(1000.125, 1002, " Hello there.", heardAfterTheGap, quiet), true,
         "wholly inside its span: widened to the engine's start and end"},
        {engineSegment(" Hello there.", 101, 107, afterTheGap), silence, wordBeforeTheGap,
         heard(1000, 1002, " Hello there.", heardAfterTheGap, -120), false,
         "over silence: a recorded word across the gap does not support it"},
        {engineSegment(" Hello there.", 101, 107, afterTheGap), silence, wordInItsSpan,
         heard(1000, 1002, " Hello there.", heardAfterTheGap, -120), true,
         "over silence: a recorded word in its own span does"},
    };
    for (const Case& c : cases) {
        const auto made = rounded(DeepAudio::sessionSegments({c.engine}, c.piece, 0, "microphone", gapped));
        EXPECT_EQ(made, std::vector<DeepHeardSegment>{c.expected}) << c.why << described(made);
        // The guards judge the segments as made, with their rounded levels. At -46.02 dB a segment
        // is kept even without a reference; at -120 dB the recorded word inside its own span is
        // what saves it.
        const auto guarded = DeepTranscriptGuards::apply(made, c.reference ? &*c.reference : nullptr, "");
        EXPECT_EQ(guarded.kept.size(), c.kept ? 1u : 0u) << c.why;
    }
}

// A leading space starts a new word, and a piece without one is glued to the text before it. A
// glued piece of pure punctuation also merges into the previous timed word and moves its end, so "
// Hello" at 1...1.5 and "," at 1.5...1.75 become one word at 1...1.75.
TEST(DeepAudio, TranscriptSegmentJoinsTheWordsAsTheEngineSpacedThem) {
    struct Case {
        std::vector<DeepTranscribedWord> words;
        std::string segmentText;
        std::optional<std::string> text;
        std::vector<TimedWord> timedWords;
        const char* why;
    };
    const auto timedWord = [](std::string text, double start, double end, std::int64_t offset, std::int64_t length,
                              std::optional<double> confidence = 0.9) {
        return TimedWord{std::move(text), start, end, offset, length, confidence};
    };
    // Offsets point into the joined text. "Hello," takes 6 units and a space follows, so "world"
    // starts at 7. In the emoji row the first word takes 4 units and the space 1, so the next
    // starts at 5; its length is 4, as the emoji takes two units.
    const Case cases[] = {
        {{word(" Hello", 1, 1.5), word(",", 1.5, 1.75), word(" world", 2, 2.5)}, "x", "Hello, world",
         {timedWord("Hello,", 1, 1.75, 0, 6), timedWord("world", 2, 2.5, 7, 5)},
         "punctuation on its own joins the word before it"},
        {{word(" don", 1, 1.25), word("'t", 1.25, 1.5)}, "", "don't",
         {timedWord("don", 1, 1.25, 0, 3), timedWord("'t", 1.25, 1.5, 3, 2)},
         "a glued piece holding a letter is a word of its own"},
        {{word(" caf\u00e9", 1, 1.5), word(" \U0001F600ok", 2, 2.5, std::nullopt)}, "", "caf\u00e9 \U0001F600ok",
         {timedWord("caf\u00e9", 1, 1.5, 0, 4), timedWord("\U0001F600ok", 2, 2.5, 5, 4, std::nullopt)},
         "offsets and lengths count UTF-16 units"},
        {{word(" ", 0.5, 0.75), word(" a", 1, 1.5), word(" \u2014", 1.5, 1.75), word("!", 2, 3)}, "", "a \u2014!",
         {timedWord("a", 1, 1.5, 0, 1), timedWord("\u2014!", 1.5, 3, 2, 2)},
         "blank words are skipped; a spaced dash is a word, and punctuation after it joins it"},
        {{word(",", 1, 1.5), word(" a", 2, 2.5)}, "", ", a",
         {timedWord(",", 1, 1.5, 0, 1), timedWord("a", 2, 2.5, 2, 1)}, "punctuation with no word before it"},
        {{word(" late", 3, 2)}, "", "late", {timedWord("late", 3, 3, 0, 4)}, "a reversed word ends where it starts"},
        {{}, "  two   words ", "two words", {}, "without words: the text with white space collapsed"},
        {{}, " \n ", std::nullopt, {}, "without words or text: nothing"},
        {{word("  ", 1, 2)}, " fallback\ttext ", "fallback text", {}, "blank words only: the segment's own text"},
    };
    for (const Case& c : cases) {
        const DeepHeardSegment segment{"system", 0.5, 4, c.segmentText, c.words, -30, false};
        const auto made = DeepAudio::transcriptSegment(segment);
        ASSERT_EQ(made.has_value(), c.text.has_value()) << c.why;
        if (!made) continue;
        EXPECT_EQ(made->text, *c.text) << c.why;
        EXPECT_EQ(made->words, c.timedWords) << c.why;
        EXPECT_EQ(made->track, "system") << c.why;
        // With timed words the result runs from the first word's start to the last one's end,
        // 1...2.5 in the first row. Without them, also when all words were blank, the segment's
        // own bounds remain.
        if (c.timedWords.empty()) {
            EXPECT_EQ(std::pair(made->start, made->end), std::pair(0.5, 4.0)) << c.why;
        } else {
            EXPECT_EQ(std::pair(made->start, made->end), std::pair(c.timedWords.front().start, c.timedWords.back().end))
                << c.why;
        }
        EXPECT_FALSE(made->speakerID || made->language || made->fixes || made->removed) << c.why;
    }
}

// The same segment is converted three times, so equal content must not lead to equal IDs; the set
// would then hold fewer than three.
TEST(DeepAudio, TranscriptSegmentsGetFreshUpperCaseIDs) {
    const DeepHeardSegment segment{"microphone", 0, 1, " Hi.", {word(" Hi.", 0, 1)}, -20, false};
    std::set<std::string> ids;
    for (int i = 0; i < 3; ++i) {
        const auto made = DeepAudio::transcriptSegment(segment);
        ASSERT_TRUE(made);
        const auto parsed = UUID::parse(made->id);
        ASSERT_TRUE(parsed) << made->id;
        EXPECT_EQ(parsed->uuidString(), made->id) << "written upper-case";
        ids.insert(made->id);
    }
    EXPECT_EQ(ids.size(), 3u);
}

}  // namespace DeepAudioTests
}  // namespace auren

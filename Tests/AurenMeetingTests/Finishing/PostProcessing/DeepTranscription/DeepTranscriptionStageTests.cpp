/*
 * Exercises the separate steps of deep transcription as plain function calls, without running an
 * engine: finding an earlier event, reading rendered audio, wording messages, and sorting what a
 * pass heard into segments and lost stretches. Small builders at namespace level make the events,
 * CAF files and heard segments that the tests feed in. Tables of cases carry a `why` text that is
 * printed on failure. Files are written to a temporary folder and closed before the stage's reader
 * opens them.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/TextRepair/DeepTranscriptionModel.hpp"
#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepTranscriptionDependencies.hpp"
#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepTranscriptionStage.hpp"
#include "AurenMeeting/Finishing/PostProcessing/SpeakerLabels/SpeakerAnalysis.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace DeepTranscriptionStageTests {

namespace fs = std::filesystem;
namespace Stage = DeepTranscriptionStage;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The date is left at its default for every event, so a test that tells events apart can do so by
// sequence, kind and details alone.
ArchiveEvent event(std::int64_t sequence, std::string kind, std::map<std::string, std::string> details) {
    return ArchiveEvent{sequence, Date{}, std::move(kind), std::move(details)};
}

// Sequence numbers identify the event that was found. Event 5 must win over event 1 for T1,
// although event 6 comes later with the same id, because its kind differs. Event 3 has no
// transcriptID and must be passed over without an error.
TEST(DeepTranscriptionStage, DeepEventIsTheLastDeepTranscriptionOfThatTranscript) {
    const std::vector<ArchiveEvent> events{
        event(1, "deepTranscribed", {{"transcriptID", "T1"}, {"base", "first"}}),
        event(2, "wordsFixed", {{"transcriptID", "T1"}}),
        event(3, "deepTranscribed", {{"base", "no id"}}),
        event(4, "deepTranscribed", {{"transcriptID", "T2"}}),
        event(5, "deepTranscribed", {{"transcriptID", "T1"}, {"base", "second"}}),
        event(6, "languagesDetected", {{"transcriptID", "T1"}}),
    };
    struct Case {
        std::string id;
        std::vector<ArchiveEvent> events;
        std::optional<std::int64_t> sequence;
        const char* why;
    };
    const Case cases[] = {
        {"T1", events, 5, "the later of two, past events of other kinds with the same id"},
        {"T2", events, 4, "one match"},
        {"T3", events, std::nullopt, "no match"},
        {"", events, std::nullopt, "an event without transcriptID matches no id, not even the empty one"},
        {"T1", {}, std::nullopt, "no events"},
        {"T1", {events[1], events[5]}, std::nullopt, "only other kinds carry the id"},
    };
    for (const Case& c : cases) {
        // A missing event is turned into an empty optional, so one comparison covers both the
        // found and the not-found cases.
        const auto found = Stage::deepEvent(c.id, c.events);
        EXPECT_EQ(found ? std::optional(found->sequence) : std::nullopt, c.sequence) << c.why;
    }
}

// A CAF of `channels` interleaved 16-bit channels at 16 kHz; frame i of
// channel c holds (i % 1000 + c * 1000) / 32768.
fs::path writeRender(const fs::path& file, std::int64_t frames, int channels) {
    // Samples are small whole multiples of 1/32768, at most 1999 of them, which 16-bit storage
    // gives back exactly. That is what lets the tests compare floats with EXPECT_EQ instead of a
    // tolerance.
    SF_INFO info{};
    info.samplerate = 16000;
    info.channels = channels;
    info.format = SF_FORMAT_CAF | SF_FORMAT_PCM_16;
    SNDFILE* handle = sf_open(file.c_str(), SFM_WRITE, &info);
    if (handle == nullptr) throw std::runtime_error("cannot write " + file.string());
    std::vector<float> samples(static_cast<std::size_t>(frames * channels));
    // Frame 1234 holds 234/32768 in channel 0 and 1234/32768 in channel 1, so a reader that mixes
    // the channels or takes the wrong one gives values that do not match.
    for (std::int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[static_cast<std::size_t>(i * channels + c)] = static_cast<float>(i % 1000 + c * 1000) / 32768.0F;
    // This call counts frames, not single samples, so stereo passes `frames` and not `frames *
    // channels`. Closing the handle completes the file, which must happen before a reader opens
    // it.
    sf_writef_float(handle, samples.data(), frames);
    sf_close(handle);
    return file;
}

// The value writeRender puts into the first channel of a frame: frame 4990 gives 990/32768.
float sampleAt(std::int64_t frame) { return static_cast<float>(frame % 1000) / 32768.0F; }

TEST(DeepTranscriptionStage, ReadGivesTheFirstChannelFromAFrameOnFewerAtTheEnd) {
    testsupport::TemporaryFolder folder;
    struct Case {
        int channels;
        std::int64_t from;
        std::int64_t count;
        std::size_t expected;
        const char* why;
    };
    // Each file has 5000 frames. Reading 1000 from frame 4900 therefore gives 100, and the stereo
    // case must give 10 values for its last 10 frames, not 20. Starting exactly at frame 5000 is
    // still a valid position and gives an empty result.
    const Case cases[] = {
        {1, 0, 0, 0, "a count of 0 reads nothing"},
        {1, 500, -3, 0, "a negative count reads nothing"},
        {1, 4900, 1000, 100, "100 frames before the end give 100"},
        {1, 1234, 300, 300, "from the middle"},
        {1, 5000, 10, 0, "from the very end: nothing"},
        {2, 4990, 50, 10, "stereo: the first channel only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The name depends on the channel count alone, so later mono cases write the same path
        // again. The reader of the case before has been destroyed by then, at the end of its loop
        // pass.
        DeepAudioFile file(writeRender(folder.path() / ("r" + std::to_string(c.channels) + ".caf"), 5000, c.channels));
        const std::vector<float> samples = Stage::read(file, c.from, c.count);
        ASSERT_EQ(samples.size(), c.expected);
        for (std::size_t i = 0; i < samples.size(); ++i)
            EXPECT_EQ(samples[i], sampleAt(c.from + static_cast<std::int64_t>(i))) << i;
    }
}

TEST(DeepTranscriptionStage, ReadRefusesABufferItCannotMakeAndAPositionOutsideTheFile) {
    testsupport::TemporaryFolder folder;
    DeepAudioFile file(writeRender(folder.path() / "r.caf", 100, 1));
    // The request is 2^32 frames, one more than an unsigned 32-bit count can hold. It has to fail
    // with this message although the file itself has just 100 frames.
    EXPECT_EQ(testsupport::thrownMessage([&] { Stage::read(file, 0, std::int64_t{4'294'967'296}); }),
              "Cannot allocate an audio buffer for deep transcription.");
    // Frame 100 would be the end of the file and still allowed, so 101 is the first position
    // outside it. The wording of the error is left open here; the check is that one is thrown.
    EXPECT_NE(testsupport::thrownMessage([&] { Stage::read(file, 101, 10); }), "no error");
    EXPECT_NE(testsupport::thrownMessage([&] { Stage::read(file, -1, 10); }), "no error");
    // One frame below the limit passes, and the result has the 10 frames that were left after
    // frame 90, not the size that was asked for.
    EXPECT_EQ(Stage::read(file, 90, 4'294'967'295).size(), 10U) << "the largest buffer is still allowed";
    testsupport::writeFile(folder.path() / "text.caf", "not audio");
    EXPECT_NE(testsupport::thrownMessage([&] { DeepAudioFile broken(folder.path() / "text.caf"); }), "no error");
}

TEST(DeepTranscriptionStage, NoDependenciesOfferNothingAndRefuseToMakeATranscriber) {
    const DeepTranscriptionDependencies& none = DeepTranscriptionDependencies::none();
    // Addresses are compared, not contents: two calls have to return the same object.
    EXPECT_EQ(&none, &DeepTranscriptionDependencies::none()) << "one shared value";
    EXPECT_EQ(none.engine, "whisper:openai_whisper-large-v3-v20240930_turbo");
    EXPECT_EQ(none.modelStatus(), DeepModelStatus::notInstalled);
    EXPECT_TRUE(none.wordList().empty());
    EXPECT_TRUE(none.names().empty());
    // Caught by hand because both the kind and the message matter. The failure after the call
    // reports a makeTranscriber that returns instead of throwing, which would otherwise pass
    // unnoticed.
    try {
        none.makeTranscriber({});
        ADD_FAILURE() << "made a transcriber";
    } catch (const AurenError& error) {
        EXPECT_EQ(error.kind(), AurenError::Kind::unavailable);
        EXPECT_EQ(error.message(), "The deep transcription model is not installed. Run murmel setup --whisper to "
                                   "install it (about 1.6 GB).");
    }
}

TEST(DeepTranscriptionStage, FixedTextsAndLabels) {
    EXPECT_EQ(Stage::note(), "Transcribed again with Whisper large-v3 turbo.");
    EXPECT_EQ(Stage::progressMessage("mic"), "Transcribing the meeting again with Whisper large-v3 turbo (microphone)\u2026");
    EXPECT_EQ(Stage::progressMessage("system"),
              "Transcribing the meeting again with Whisper large-v3 turbo (system audio)\u2026");
    EXPECT_EQ(Stage::progressMessage("app"), "Transcribing the meeting again with Whisper large-v3 turbo (app)\u2026");
    // The track \"mic\" gets a word of its own, while other names are used as they are, followed
    // by \"audio\". The match is case-sensitive, so \"Mic\" stays \"Mic audio\".
    const std::pair<std::string, std::string> labels[] = {
        {"mic", "microphone audio"}, {"system", "system audio"}, {"guest", "guest audio"}, {"Mic", "Mic audio"}};
    for (const auto& [track, label] : labels) EXPECT_EQ(SpeakerAnalysis::trackAudioLabel(track), label);
    EXPECT_EQ(Stage::renderURL("/s", "mic"), fs::path("/s/derived/deep-mic-16k.caf"));
    // The last name needs its explicit length of 3. Built from the literal alone, the string would
    // end at the zero byte and become \"a\", which is an acceptable track name.
    for (const std::string& unsafe : std::vector<std::string>{"", "../../x", "a/b", std::string("a\0b", 3)})
        EXPECT_THROW(Stage::renderURL("/s", unsafe), AurenError) << "a track that could name a file elsewhere";
}

TEST(DeepTranscriptionStage, EngineFractionsOutsideZeroToOneAreClamped) {
    // Values that are not finite count as no progress, so even positive infinity becomes 0 and not
    // 1. A finite value above the range, such as 1.7, becomes 1.
    const std::pair<double, double> cases[] = {{-0.5, 0}, {inf, 0}, {-inf, 0}, {nan, 0}, {1.7, 1}, {0.25, 0.25}, {0, 0}, {1, 1}};
    for (const auto& [given, counted] : cases) EXPECT_EQ(Stage::clampedFraction(given), counted) << given;
}

// A stretch in which the engine gave no words. The text is left unset, and the flag is what marks
// it.
DeepHeardSegment unheard(std::string track, double start, double end) {
    DeepHeardSegment segment;
    segment.track = std::move(track);
    segment.start = start;
    segment.end = end;
    segment.unheard = true;
    segment.levelDB = -20;
    return segment;
}

// Reduces stretches to track and start so that tables stay short. The end is dropped here, which
// is why the test of merging checks an end separately.
std::vector<std::pair<std::string, double>> stretches(const std::vector<DeepHeardSegment>& lost) {
    std::vector<std::pair<std::string, double>> result;
    for (const DeepHeardSegment& segment : lost) result.emplace_back(segment.track, segment.start);
    return result;
}

// Reference words estimated from text: "a b c d e f" over [10, 16) starts a
// word at each whole second from 10 to 15.
Transcript referenceOf(std::vector<TranscriptSegment> segments) {
    Transcript transcript;
    transcript.id = "R";
    transcript.segments = std::move(segments);
    return transcript;
}

TEST(DeepTranscriptionStage, LostAudioIsAnUnheardStretchWithMoreThanTwoRecordedWords) {
    using testsupport::trackSegment;
    const Transcript micWords = referenceOf({trackSegment("mic", 10, 16, "a b c d e f")});
    const Transcript untracked = referenceOf({trackSegment(std::nullopt, 10, 16, "a b c d e f")});
    const Transcript systemWords = referenceOf({trackSegment("system", 10, 16, "a b c d e f")});
    using Stretches = std::vector<std::pair<std::string, double>>;
    struct Case {
        std::vector<DeepHeardSegment> unheard;
        const Transcript* reference;
        Stretches lost;
        const char* why;
    };
    // A word counts when it starts inside the half-open stretch, and more than two are needed.
    // From 10 to 12 that is 10 and 11, so nothing is lost; up to 12.01 the word at 12 joins them.
    // Two stretches a second apart merge into 9.5 to 12.5 with the words at 10, 11 and 12, but at
    // 1.01 s apart they hold one word each. In the unsorted case, leaving out the sort would give
    // a stretch that starts at 12 instead of 10.
    const Case cases[] = {
        {{unheard("mic", 10, 13)}, nullptr, {}, "no reference: nothing is lost"},
        {{unheard("mic", 10, 12)}, &micWords, {}, "exactly 2 words (10, 11); the word at the end does not count"},
        {{unheard("mic", 10, 12.01)}, &micWords, {{"mic", 10}}, "3 words"},
        {{unheard("mic", 9.5, 10.5), unheard("mic", 11.5, 12.5)}, &micWords, {{"mic", 9.5}},
         "1.0 s apart: one stretch with 3 words"},
        {{unheard("mic", 9.5, 10.5), unheard("mic", 11.51, 12.5)}, &micWords, {},
         "1.01 s apart: two stretches of 1 and 1 word"},
        {{unheard("mic", 9.5, 10.5), unheard("system", 11.5, 12.5)}, &untracked, {},
         "different tracks never merge"},
        {{unheard("system", 10, 13)}, &untracked, {{"system", 10}}, "untracked words count for every track"},
        {{unheard("mic", 10, 13)}, &systemWords, {}, "another track's words do not count"},
        {{unheard("mic", 12, 15), unheard("mic", 10, 10.5), unheard("mic", 11, 11.2)}, &micWords, {{"mic", 10}},
         "sorted before merging: 10-10.5, 11-11.2 and 12-15 make one stretch"},
        {{unheard("system", 13, 16), unheard("mic", 10, 13)}, &untracked, Stretches{{"mic", 10}, {"system", 13}},
         "lost stretches come by start"},
    };
    for (const Case& c : cases) EXPECT_EQ(stretches(Stage::lost(c.unheard, c.reference)), c.lost) << c.why;

    // The second stretch lies inside the first. Taking its end of 11.5 would leave the words at 10
    // and 11, too few to count as lost.
    const auto merged = Stage::lost({unheard("mic", 9.5, 12.5), unheard("mic", 11, 11.5)}, &micWords);
    ASSERT_EQ(merged.size(), 1U);
    EXPECT_EQ(merged[0].end, 12.5) << "a stretch keeps the larger end";
}

TEST(DeepTranscriptionStage, LostMessageCountsEveryStretchAndListsTheFirstFiveStarts) {
    const std::string tail = " where the recorded transcript has words came back without words from the model (from ";
    std::vector<DeepHeardSegment> seven;
    // Seven starts, so the count in the message differs from the five that are listed. Starts are
    // rounded to whole seconds: 12.5 becomes 13, 339.7 becomes 340 and 2100.49 becomes 2100.
    for (const double start : {12.5, 339.7, 1021.2, 2000.0, 2100.49, 2200.0, 2300.0}) seven.push_back(unheard("mic", start, start + 1));
    EXPECT_EQ(Stage::lostMessage(seven), "7 stretches of audible audio" + tail + "13 s, 340 s, 1021 s, 2000 s, 2100 s).");
    EXPECT_EQ(Stage::lostMessage({unheard("mic", 12, 13)}), "1 stretch of audible audio" + tail + "12 s).");
}

TEST(DeepTranscriptionStage, SummaryNamesWhatWasKeptAndLeftOut) {
    struct Case {
        std::int64_t segments, silent, repeats, labels, terms;
        std::string after;
    };
    // A clause whose count is zero disappears together with its punctuation. Silence and repeats
    // share one \"left out\" clause and are joined by \"and\" when both occur. Each noun takes its
    // singular at exactly 1, while 0 passages stays plural.
    const Case cases[] = {
        {42, 2, 1, 1, 7,
         "42 passages, with 7 vocabulary terms in its prompt; left out 2 passages over silence and 1 repeat; removed 1 "
         "speaker label nobody said."},
        {1, 0, 0, 0, 0, "1 passage."},
        {0, 0, 0, 3, 1, "0 passages, with 1 vocabulary term in its prompt; removed 3 speaker labels nobody said."},
        {5, 1, 0, 0, 0, "5 passages; left out 1 passage over silence."},
        {5, 0, 4, 0, 0, "5 passages; left out 4 repeats."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Stage::summary(c.segments, c.silent, c.repeats, c.labels, c.terms),
                  "Transcribed again with Whisper large-v3 turbo: " + c.after);
}

DeepHeardSegment heard(std::string track, double start, std::string text) {
    DeepHeardSegment segment;
    segment.track = std::move(track);
    segment.start = start;
    segment.end = start + 1;
    segment.text = std::move(text);
    segment.levelDB = -20;
    return segment;
}

TEST(DeepTranscriptionStage, SegmentsAreSortedByStartThenTrackAndUnheardOnesOnlyCountAsLost) {
    using testsupport::trackSegment;
    const Transcript reference = referenceOf({trackSegment("mic", 10, 16, "a b c d e f")});
    // Given out of order on purpose, with two segments starting at 2 s so that the track name has
    // to decide: \"mic\" comes before \"system\". The unheard stretch covers the reference words
    // at 10, 11 and 12, enough to be reported as lost.
    const std::vector<DeepHeardSegment> pass{heard("system", 5, "later system"), heard("system", 2, "same start system"),
                                             heard("mic", 2, "same start mic"), unheard("mic", 10, 13),
                                             heard("mic", 1, "first")};
    const Stage::GuardedSegments result = Stage::segments(pass, &reference, "");
    std::vector<std::string> texts;
    for (const TranscriptSegment& segment : result.segments) texts.push_back(segment.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"first", "same start mic", "same start system", "later system"}));
    EXPECT_EQ(result.guards.kept.size(), 4U) << "unheard segments never reach the guards";
    EXPECT_EQ(stretches(result.lost), (std::vector<std::pair<std::string, double>>{{"mic", 10}}));

    // The same unheard stretch without a reference is dropped silently, since there are no
    // recorded words to show that speech was missed.
    const auto quiet = Stage::segments({heard("mic", 1, "words"), unheard("mic", 10, 13)}, nullptr, "");
    EXPECT_TRUE(quiet.lost.empty()) << "no reference: nothing lost";
}

}  // namespace DeepTranscriptionStageTests
}  // namespace auren

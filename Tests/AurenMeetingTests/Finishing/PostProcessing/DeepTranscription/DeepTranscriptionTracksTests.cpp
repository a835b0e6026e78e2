/*
 * Runs the stage's transcription of whole tracks against a session on disk, with a scripted engine
 * in place of a model. The harness saves chunks, reads the manifest and calls the stage, which
 * renders each track into derived/, hands it to the engine in pieces and moves the answers to
 * session time. Progress reports are collected in memory through a journal whose writing effect
 * does nothing. The tests look at what the engine was given, what was reported, how failures come
 * out, and whether a render was left behind.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepTranscriptionStage.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "ReplayTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace DeepTranscriptionTracksTests {

namespace fs = std::filesystem;
namespace Stage = DeepTranscriptionStage;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
// The full expected texts, written out so that a change of wording in the stage shows up here.
const std::string micMessage = "Transcribing the meeting again with Whisper large-v3 turbo (microphone)\u2026";
const std::string systemMessage = "Transcribing the meeting again with Whisper large-v3 turbo (system audio)\u2026";

// An engine that reports the given fractions, runs `during`, and answers
// one segment "piece <n>" from 1 to 2 s of every piece.
class ScriptedTranscriber final : public DeepTranscriber {
public:
    // Passed to the progress callback unchanged and in this order, before `during` runs. Values
    // out of range or not finite are allowed, to test how the stage deals with them.
    std::vector<double> fractions;
    // Runs inside the engine's call, after the piece is recorded and before the answer is given. A
    // test can throw from it or request a stop there.
    std::function<void()> during;
    // The sample count of each call, in order. Its length also numbers the answers, so the second
    // call answers \"piece 2\".
    std::vector<std::size_t> pieces;
    std::vector<std::vector<double>> recordedWords;

    std::string engine() const override { return "whisper:scripted"; }
    // Counts one token for each byte of the text, which keeps the count predictable without a
    // tokenizer.
    std::int64_t promptTokenCount(const std::string& text) override { return static_cast<std::int64_t>(text.size()); }
    std::vector<DeepTranscribedSegment> transcribe(const DeepTranscriptionRequest& request, const Progress& progress,
                                                   std::stop_token) override {
        pieces.push_back(request.samples.size());
        recordedWords.push_back(request.recordedWords);
        for (const double fraction : fractions) progress(fraction);
        if (during) during();
        const std::string text = " piece " + std::to_string(pieces.size());
        // The times are relative to the piece, not the session. A piece that begins at 571.05 s
        // must therefore come out of the stage with a segment at 572.05 s.
        return {DeepTranscribedSegment{text, 1, 2, {{text, 1, 2, 0.9}}, false}};
    }
};

// Answers `bytes`, or throws when there is none; remembers what it was asked.
class ScriptedFreeSpace final : public FreeSpaceProvider {
public:
    explicit ScriptedFreeSpace(std::optional<std::int64_t> bytes) : bytes_(bytes) {}
    // Mutable because the interface's method is const and still has to note the question.
    mutable std::vector<fs::path> asked;
    std::int64_t availableBytes(const fs::path& url) const override {
        // Noted before the throw, so a failed measurement counts as asked too.
        asked.push_back(url);
        if (!bytes_) throw AurenError::io("statvfs failed.");
        return *bytes_;
    }

private:
    std::optional<std::int64_t> bytes_;
};

// A session with saved chunks, a journal whose reports are kept (and not
// written), and the stage's request.
struct TrackHarness {
    // The order of the members matters. The journal takes the session's folder when it is built,
    // and the recorder takes the journal, so each has to be declared after what it uses.
    testsupport::ReplaySessionFixture session;
    std::mutex mutex;
    std::vector<PostProcessingProgress> reports;
    // The callback holds a pointer to this harness, so the harness has to stay at one address; the
    // mutex member already rules out copying and moving it. Reports go into `reports`, and the
    // first effect is empty so that nothing is written.
    std::shared_ptr<ProcessingJournal> journal = std::make_shared<ProcessingJournal>(
        session.folder(), PostProcessingRecord{},
        [this](const PostProcessingProgress& progress) {
            // Guards the writing side. The tests read `reports` without the lock, and only after
            // transcribe has returned.
            std::lock_guard lock(mutex);
            reports.push_back(progress);
        },
        ProcessingJournal::Effects{[](const PostProcessingRecord&, const fs::path&, std::uint16_t) {},
                                   BootClock::now,
                                   [] { return Date{}; }});
    StageRecorder recorder{journal};
    ScriptedTranscriber transcriber;

    // Reads the manifest at the moment of the call, so a test has to add its chunks before asking
    // for a request.
    Stage::Request request(std::shared_ptr<const FreeSpaceProvider> freeSpace = nullptr) {
        Stage::Request made{.env = testsupport::testEnv()};
        made.session = session.folder();
        made.manifest = SessionArchive::readManifest(session.folder(), testsupport::testEnv());
        made.requested = true;
        made.freeSpace = std::move(freeSpace);
        return made;
    }

    // The default stop token has no source behind it and can never signal a stop, so tests that do
    // not care about stopping can leave it out.
    Stage::Pass transcribe(const std::vector<std::string>& tracks, const Stage::Request& made,
                           std::stop_token stop = {}) {
        return Stage::transcribe(tracks, made, {.transcriber = transcriber, .language = "en", .prompt = "Prompt."},
                                 recorder, stop);
    }

    // The rendered files the stage left in derived/.
    std::vector<std::string> leftRenders() const {
        std::vector<std::string> names;
        const fs::path derived = session.folder() / "derived";
        // Iterating over a missing directory would throw. A pass that rendered nothing may leave
        // no derived/ at all, and that counts as nothing left.
        if (!fs::exists(derived)) return names;
        for (const auto& entry : fs::directory_iterator(derived)) {
            const std::string name = entry.path().filename().string();
            // Matches anywhere in the name, so a partly written file with something in front of
            // \"deep-\" would be found as well.
            if (name.find("deep-") != std::string::npos) names.push_back(name);
        }
        return names;
    }

    std::vector<double> fractions() {
        std::vector<double> values;
        // A report without a fraction becomes -1, which no valid fraction equals, so it shows up
        // in the comparison.
        for (const auto& report : reports) values.push_back(report.fraction.value_or(-1));
        return values;
    }
};

std::vector<float> silence(std::size_t frames) { return std::vector<float>(frames, 0.0F); }

TEST(DeepTranscriptionTracks, NoTracksIsAnEmptyPassWithoutProgress) {
    TrackHarness harness;
    const Stage::Pass pass = harness.transcribe({}, harness.request());
    EXPECT_EQ(pass, Stage::Pass{});
    EXPECT_TRUE(harness.reports.empty());
    EXPECT_TRUE(harness.transcriber.pieces.empty());
}

TEST(DeepTranscriptionTracks, ATrackThatRendersToNothingAddsOnlyItsSeconds) {
    TrackHarness harness;
    // One frame at 48 kHz is a third of a rendered frame: the render is empty.
    harness.session.addChunk("mic", "000001", 0, {0.5F}, 48000);
    const Stage::Pass pass = harness.transcribe({"mic"}, harness.request());
    EXPECT_TRUE(pass.heard.empty());
    // The seconds come from the length of the recorded audio and not from the empty render, so
    // this track still adds 1/48000 s.
    EXPECT_DOUBLE_EQ(pass.seconds, 1.0 / 48000);
    EXPECT_TRUE(harness.transcriber.pieces.empty());
    ASSERT_EQ(harness.reports.size(), 1U);
    // The report at fraction 0 is made although there is nothing for the engine to do, and no
    // closing report follows.
    EXPECT_EQ(harness.reports[0], (PostProcessingProgress{PostProcessingStage::deepTranscription, "mic", 0.0, micMessage}));
    EXPECT_TRUE(harness.leftRenders().empty());
}

// Eleven seconds of tone spread over ten minutes (gaps of less than a minute
// are kept as silence): 1 s every minute from 0 to 540 s, 1 s at 570 s and
// the last chunk at 599 s. The last 30 s of a full piece are quiet from
// 571 s on, so a cut lands at 571.05 s.
void addTenMinutes(testsupport::ReplaySessionFixture& session, std::size_t lastFrames) {
    int id = 1;
    for (int minute = 0; minute < 10; ++minute)
        session.addTone("mic", "00000" + std::to_string(id++), minute * 60.0, 1.0);
    session.addTone("mic", "000011", 570, 1.0);
    // The last chunk decides the total length: it starts at 599 s, so 16000 frames end at exactly
    // 600 s and 16001 go one sample over.
    std::vector<float> last(lastFrames, 0.05F);
    session.addChunk("mic", "000012", 599, last);
}

TEST(DeepTranscriptionTracks, TracksGoToTheEngineInPiecesOfAtMostTenMinutesCutWhereItIsQuiet) {
    struct Case {
        std::size_t lastFrames;
        std::vector<std::size_t> pieces;
        std::vector<double> heardStarts;
        const char* why;
    };
    // The gaps count as audio: 599 × 16000 + 16000 is 9,600,000, the largest single piece. With
    // one sample more, the cut at 571.05 s gives 571.05 × 16000 = 9,136,800 samples and leaves
    // 463,201 for the second piece. The two sizes add up to the whole, so no sample is dropped or
    // sent twice.
    const Case cases[] = {
        {16000, {9'600'000}, {1.0}, "exactly 9,600,000 samples: one piece, no cut"},
        {16001, {9'136'800, 463'201}, {1.0, 572.05}, "one more: cut at the quiet point in the last 30 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TrackHarness harness;
        addTenMinutes(harness.session, c.lastFrames);
        const Stage::Pass pass = harness.transcribe({"mic"}, harness.request());
        EXPECT_EQ(harness.transcriber.pieces, c.pieces);
        std::vector<double> starts;
        for (const DeepHeardSegment& segment : pass.heard) {
            // Rounded to milliseconds, because adding the piece's offset to the engine's time can
            // leave a tiny floating-point remainder.
            starts.push_back(std::round(segment.start * 1000) / 1000);
            EXPECT_EQ(segment.track, "mic");
        }
        EXPECT_EQ(starts, c.heardStarts) << "piece time moved to session time";
        EXPECT_DOUBLE_EQ(pass.seconds, static_cast<double>(599 * 16000 + c.lastFrames) / 16000);
        EXPECT_EQ(harness.fractions().back(), 1.0);
        EXPECT_TRUE(harness.leftRenders().empty());
    }
}

TEST(DeepTranscriptionTracks, ProgressCountsRenderedSecondsOverAllTracks) {
    TrackHarness harness;
    harness.session.addTone("mic", "000001", 0, 10);
    harness.session.addTone("system", "000002", 0, 30);
    // The first three count as 0 and 1.7 counts as 1. The 0.5 after it shows that a fraction that
    // goes back is reported as it comes.
    harness.transcriber.fractions = {-0.5, inf, nan, 1.7, 0.5};
    const Stage::Pass pass = harness.transcribe({"mic", "system"}, harness.request());
    EXPECT_DOUBLE_EQ(pass.seconds, 40);
    // mic: 10 of 40 s; system: 30 of 40 s from 0.25 on.
    EXPECT_EQ(harness.fractions(),
              (std::vector<double>{0, 0, 0, 0, 0.25, 0.125, 0.25,  //
                                   0.25, 0.25, 0.25, 0.25, 1, 0.625, 1}));
    // Every track makes seven reports: one at its start, five from the engine and one at its end.
    // For mic, 0.5 becomes 0.5 × 10/40 = 0.125; for system it becomes 0.25 + 0.5 × 30/40 = 0.625.
    // The index 7 is thus the first report of the second track.
    for (std::size_t i = 0; i < harness.reports.size(); ++i) {
        const bool mic = i < 7;
        EXPECT_EQ(harness.reports[i].stage, PostProcessingStage::deepTranscription);
        EXPECT_EQ(harness.reports[i].track, mic ? "mic" : "system") << i;
        EXPECT_EQ(harness.reports[i].message, mic ? micMessage : systemMessage) << i;
    }
    ASSERT_EQ(pass.heard.size(), 2U);
    EXPECT_EQ(pass.heard[0].track, "mic");
    EXPECT_EQ(pass.heard[1].track, "system");
}

TEST(DeepTranscriptionTracks, ATrackIsRenderedOnlyWhenTheDiskHoldsItAndAGigabyteMore) {
    // Ten seconds at 16,000 samples of two bytes each make 320,000 bytes, plus the gigabyte that
    // has to stay free: 1,000,320,000 in all.
    const std::int64_t needed = 10 * 32'000 + 1'000'000'000;
    struct Case {
        std::optional<std::int64_t> available;
        bool transcribed;
        const char* why;
    };
    const Case cases[] = {
        {needed, true, "exactly enough"},
        {needed - 1, false, "a byte less"},
        {std::nullopt, true, "space that cannot be measured does not stop the track"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TrackHarness harness;
        harness.session.addTone("mic", "000001", 0, 10);
        auto space = std::make_shared<ScriptedFreeSpace>(c.available);
        // Has to exist before the stage runs in order to catch its log line.
        LogCapture log;
        std::string outcome = "transcribed";
        // Only a StageFailure is turned into an outcome. Another kind of exception leaves the test
        // body and fails the test.
        try {
            harness.transcribe({"mic"}, harness.request(space));
        } catch (const Stage::StageFailure& failure) {
            EXPECT_EQ(failure.result, StageResult::skipped);
            outcome = failure.message;
        }
        EXPECT_EQ(outcome, c.transcribed ? "transcribed"
                                         : "Not enough disk space to transcribe the meeting again. Free some space, "
                                           "then try again.");
        EXPECT_EQ(harness.transcriber.pieces.size(), c.transcribed ? 1U : 0U);
        // The question is asked once for the track and about a path inside derived/, where the
        // render is going to be written.
        ASSERT_EQ(space->asked.size(), 1U);
        EXPECT_EQ(space->asked[0].parent_path(), harness.session.folder() / "derived");
        EXPECT_EQ(log.contains("Cannot measure free space before rendering: statvfs failed."), !c.available);
        EXPECT_TRUE(harness.leftRenders().empty());
    }
}

TEST(DeepTranscriptionTracks, ATrackThatCannotBeRenderedFailsTheStageNamingItsAudio) {
    TrackHarness harness;
    harness.session.addTone("system", "000002", 0, 2);
    const fs::path chunk = harness.session.addTone("mic", "000001", 0, 2);
    // The audio file is gone but the session still lists the chunk, so the stage starts on the
    // track and fails while rendering it.
    fs::remove(chunk);
    try {
        harness.transcribe({"system", "mic"}, harness.request());
        ADD_FAILURE() << "transcribed a track without its audio";
    } catch (const Stage::StageFailure& failure) {
        EXPECT_EQ(failure.result, StageResult::failed);
        const std::string start = "Kept the transcript as it was. The microphone audio could not be prepared: ";
        // Searching backwards from position 0 can match only at the very start, so this is a test
        // for a prefix.
        EXPECT_EQ(failure.message.rfind(start, 0), 0U) << failure.message;
        EXPECT_GT(failure.message.size(), start.size()) << "the renderer's reason follows";
    }
    // Tracks are handled in the order given, one completely before the next. The failure of the
    // second comes after the first has already been through the engine.
    EXPECT_EQ(harness.transcriber.pieces.size(), 1U) << "the system track went first";
    EXPECT_TRUE(harness.leftRenders().empty());
}

TEST(DeepTranscriptionTracks, ErrorsAndStopsPassThroughAndLeaveNoRender) {
    struct Case {
        const char* why;
        bool stopFirst;
        std::function<void(std::stop_source&)> during;
        std::string thrown;
        std::size_t pieces;
    };
    // In the second case the engine returns a normal answer after the stop was requested, and the
    // stage still has to end as cancelled instead of giving back the result. In the third the
    // engine must not be called at all.
    const Case cases[] = {
        {"the engine fails", false, [](std::stop_source&) { throw AurenError::io("The engine broke."); },
         "The engine broke.", 1},
        {"a stop during the engine's call", false, [](std::stop_source& stop) { stop.request_stop(); }, "cancelled", 1},
        {"a stop before the first track", true, nullptr, "cancelled", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TrackHarness harness;
        harness.session.addTone("mic", "000001", 0, 3);
        std::stop_source stop;
        if (c.stopFirst) stop.request_stop();
        if (c.during) harness.transcriber.during = [&] { c.during(stop); };
        // Made outside the checked call, so that an error from reading the manifest cannot be
        // taken for the one under test.
        const Stage::Request request = harness.request();
        EXPECT_EQ(testsupport::thrownMessage([&] { harness.transcribe({"mic"}, request, stop.get_token()); }), c.thrown);
        EXPECT_EQ(harness.transcriber.pieces.size(), c.pieces);
        EXPECT_TRUE(harness.leftRenders().empty());
    }
}

TEST(DeepTranscriptionTracks, RecordedWordsOfThePieceGoToTheEngine) {
    TrackHarness harness;
    // Four seconds of silence are enough here: the engine is scripted, and what matters is the
    // request it receives.
    harness.session.addChunk("mic", "000001", 0, silence(16000 * 4));
    Transcript reference;
    reference.id = "R";
    TranscriptSegment words;
    words.start = 1;
    words.end = 3;
    words.text = "one two";
    words.track = "mic";
    // Only the start of each word is handed on, so the ends 1.5 and 2.5 must not appear. The
    // single piece begins at 0 s, which makes piece time and session time the same.
    words.words = {{"one", 1, 1.5}, {"two", 2, 2.5}};
    reference.segments = {words};
    Stage::transcribe({"mic"}, harness.request(), {.transcriber = harness.transcriber, .reference = &reference},
                      harness.recorder);
    ASSERT_EQ(harness.transcriber.recordedWords.size(), 1U);
    EXPECT_EQ(harness.transcriber.recordedWords[0], (std::vector<double>{1, 2}));
}

}  // namespace DeepTranscriptionTracksTests
}  // namespace auren

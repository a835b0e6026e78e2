// A saved track through the transcriber on whisper.cpp, where the engines
// are built: the meeting tests link AurenWhisper and whisper_cpu for this
// file only (see the top-level CMakeLists.txt).

#include <gtest/gtest.h>
#include <whisper.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepTranscriptionStage.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenWhisper/WhisperCppEngine.hpp"
#include "AurenWhisper/WhisperTranscriber.hpp"
#include "ReplayTestSupport.hpp"
#include "Support/SpokenMeeting.hpp"
#include "Support/TestEnv.hpp"
#include "Support/TinyWhisperModel.hpp"

namespace auren {
namespace DeepTranscriptionRealTests {

namespace fs = std::filesystem;
namespace Stage = DeepTranscriptionStage;

// The wording whisper returns is not compared with the sentence. The checks hold for whatever it
// hears: the track, the times on the session clock, the progress values and the removal of the
// rendered file.
TEST(DeepTranscriptionReal, ASpokenTrackThroughWhisperComesBackOnTheSessionClock) {
    // Replaces whisper.cpp's log callback, which is shared by the whole process, with one that
    // prints nothing.
    whisper_log_set([](auto, const char*, void*) {}, nullptr);
    testsupport::ReplaySessionFixture session;
    const fs::path model = session.folder().parent_path() / "ggml-tiny-random.bin";
    testsupport::TinyWhisperModel::write(model);
    WhisperTranscriber transcriber("tiny", std::make_unique<WhisperCppEngine>(
                                               model, WhisperCppSettings{AUREN_SILERO_VAD_MODEL, 1, 2, 8, 0.0F}));

    // One second of silence, the sentence, one second of silence, saved from
    // 100 s on: the 100 s before it render as 5 s.
    std::vector<float> samples(16000, 0.0F);
    const auto sentence = testsupport::fliteSpeech(session.folder().parent_path() / "sentence.wav",
                                 "hello world this is a test of the meeting recorder");
    samples.insert(samples.end(), sentence.begin(), sentence.end());
    samples.insert(samples.end(), 16000, 0.0F);
    session.addChunk("mic", "000001", 100, samples);
    // Taken from the samples because the length of the synthesised sentence is not fixed here;
    // 16000 samples make one second.
    const double chunkSeconds = static_cast<double>(samples.size()) / 16000;

    Transcript reference;
    reference.id = "R";
    TranscriptSegment recorded;
    // The chunk starts at 100 s with one second of silence, so 101 s is where the sentence begins.
    recorded.start = 101;
    recorded.end = 103;
    recorded.track = "mic";
    recorded.text = "hello world this is";
    reference.segments = {recorded};

    std::mutex mutex;
    std::vector<double> fractions;
    auto journal = std::make_shared<ProcessingJournal>(session.folder(), PostProcessingRecord{},
                                                       [&](const PostProcessingProgress& progress) {
                                                           std::lock_guard lock(mutex);
                                                           // A missing fraction is stored as -1, which the
                                                           // checks on the first value, the last value or the
                                                           // order below would catch. The vector is read there
                                                           // without the lock, after transcribe has returned.
                                                           fractions.push_back(progress.fraction.value_or(-1));
                                                       },
                                                       ProcessingJournal::Effects::live(testsupport::testEnv()));
    StageRecorder recorder(journal);
    Stage::Request request{.env = testsupport::testEnv()};
    request.session = session.folder();
    request.manifest = SessionArchive::readManifest(session.folder(), testsupport::testEnv());
    request.requested = true;

    const Stage::Pass pass =
        Stage::transcribe({"mic"}, request,
                          {.transcriber = transcriber,
                           .reference = &reference,
                           .language = "en",
                           .prompt = "Murmel, standup."},
                          recorder);
    // Measures the rendered audio, in which the long gap is shortened, and not the time on the
    // session clock.
    EXPECT_NEAR(pass.seconds, 5 + chunkSeconds, 1e-3);
    EXPECT_FALSE(pass.heard.empty()) << "recorded words in loud speech: words or an unheard marker";
    for (const DeepHeardSegment& segment : pass.heard) {
        EXPECT_EQ(segment.track, "mic");
        // The chunk begins at 5 s in the rendered file and at 100 s in the session. A segment left
        // on the rendered clock would start near 5 s and fail here.
        EXPECT_GE(segment.start, 100 - 1e-3) << "nothing before the chunk in session time";
        EXPECT_LE(segment.end, 100 + chunkSeconds + 1e-3);
        EXPECT_LE(segment.start, segment.end);
    }
    ASSERT_FALSE(fractions.empty());
    EXPECT_EQ(fractions.front(), 0.0);
    EXPECT_EQ(fractions.back(), 1.0);
    // Equal neighbours are allowed; progress may pause but not go back.
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    // The rendered track serves only the pass and must be gone when it ends.
    EXPECT_FALSE(fs::exists(Stage::renderURL(session.folder(), "mic")));

    // The guards may drop everything that was heard, so the loop may run zero times; it checks
    // only the segments that are left.
    const Stage::GuardedSegments guarded = Stage::segments(pass.heard, &reference, "Murmel, standup.");
    for (const TranscriptSegment& segment : guarded.segments) {
        EXPECT_EQ(segment.track, "mic");
        EXPECT_FALSE(segment.text.empty());
    }
}

}  // namespace DeepTranscriptionRealTests
}  // namespace auren


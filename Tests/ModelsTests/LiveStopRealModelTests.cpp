#if AUREN_MODELS_SUMMARY

#include <gtest/gtest.h>
#include <whisper.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "AurenCoreTests/Concurrency/ExecutorPump.hpp"
#include "AurenMeeting/Live/LiveTranscript/LiveSpeechSession.hpp"
#include "AurenMeeting/Live/Recording/Recorder.hpp"
#include "AurenMeetingTests/Live/Recording/RecordingTestSupport.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "Support/BusyNeighbour.hpp"
#include "Support/RequireTestModel.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/TestModelConversions.hpp"
#include "Support/TestModels.hpp"
#include "Support/TwoVoiceMeeting.hpp"
#include "Support/WhisperLiveSpeech.hpp"

// The stop of a recording whose live Whisper transcript (tiny, real weights)
// is behind, on cores that busy loops keep busy: the recorder transcribes the
// saved audio that is left before it saves the transcript.

namespace auren {
namespace LiveStopRealModelTests {

using testsupport::BusyLoops;
using testsupport::KeptToCores;
using testsupport::TemporaryFolder;
using testsupport::TwoVoiceMeeting;
namespace TestModelConversions = testsupport::TestModelConversions;

TEST(LiveStopRealModel, BesideBusyLoopsTheStopTranscribesTheSavedAudioLeftAndSavesItsWords) {
    whisper_log_set([](auto, const char*, void*) {}, nullptr);
    testsupport::TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(TestModelConversions::whisperTiny("q8_0")));
    TemporaryFolder folder;
    // Five turns with pauses of a second, about 30 s.
    const TwoVoiceMeeting meeting(folder.path(), 5, 1.0);
    const KeptToCores kept(2);
    const BusyLoops loops(kept.cores());

    testsupport::RecorderFixture f;
    RecordingDependencies d = f.dependencies();
    d.makeSpeech = speechFactory(testsupport::whisperLiveSpeech(converted.path, folder / "whisper"));
    d.replay = RecordingDependencies::liveReplay;
    // Stop limits far shorter than any decode, as on a computer slower or
    // busier than this one: the live track is behind when it stops.
    d.timeouts.speechFinishBase = std::chrono::milliseconds(0);
    d.timeouts.speechFinishPerAudioSecond = 0;
    auto capture = std::make_shared<testsupport::FakeCapture>();
    f.captures.push_back(capture);
    RecordingOptions options = f.options(AudioSource::microphone);
    options.recordOnly = false;
    const auto recorder = f.make(options, d);
    f.await(recorder->start());
    constexpr std::size_t step = 1600;  // 0.1 s
    for (std::size_t at = 0; at < meeting.samples.size(); at += step) {
        const std::size_t end = std::min(meeting.samples.size(), at + step);
        std::vector<float> samples(meeting.samples.begin() + static_cast<std::ptrdiff_t>(at),
                                   meeting.samples.begin() + static_cast<std::ptrdiff_t>(end));
        ASSERT_EQ(capture->stream->offer(CapturedAudio{"mic",
                                                       PCMFrame(std::move(samples), testsupport::spokenRate, 1,
                                                                static_cast<double>(at) / testsupport::spokenRate),
                                                       false, std::nullopt}),
                  CapturedAudioStream::Offer::accepted);
    }

    // However long the busy cores take over it.
    const auto running = launch(f.main, recorder->stopPath());
    ASSERT_TRUE(testsupport::pumpWhileWorking(*f.main, [&] { return running.isFinished(); },
                                              std::chrono::minutes(2)))
        << "the stop made no progress for two minutes";
    const auto outcome = running.get();

    EXPECT_EQ(outcome.transcriptErrors, std::vector<std::string>{});
    const auto messages = f.messagesSoFar();
    for (const auto& message : messages) EXPECT_EQ(message.find("did not respond"), std::string::npos) << message;
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Processing saved mic audio\u2026 100 %"), messages.end());
    double saved = 0;
    for (const auto& chunk : SessionArchive::readManifest(outcome.directory, testsupport::testEnv()).chunks)
        saved += chunk.end - chunk.start;
    EXPECT_NEAR(saved, meeting.seconds(), 0.01);

    ASSERT_TRUE(outcome.transcriptID.has_value());
    const auto transcript = AtomicFile::readJSON<Transcript>(
        SessionPaths::transcript(*outcome.transcriptID, outcome.directory), 1 << 24, testsupport::testEnv());
    std::string text;
    double lastEnd = 0;
    for (const auto& segment : transcript.segments) {
        text += (text.empty() ? "" : " ") + segment.text;
        lastEnd = std::max(lastEnd, segment.end);
    }
    const double rate = meeting.wordErrorRate(text);
    std::cout << "stopped beside busy loops on " << kept.cores().size() << " cores: WER " << rate * 100 << " %, heard \""
              << text << "\"\n";
    // The words reach the last turn, said until a second before the end.
    EXPECT_GE(lastEnd, meeting.seconds() - 4.0) << "heard \"" << text << "\"";
    // Quiet, this transcript mishears 7 % of the words; beside the loops the
    // live decoder's windows grow with its decodes and it mishears 11 to 26 %.
    // A track that ended after its first turns would miss most of them.
    EXPECT_LE(rate, 0.3) << "heard \"" << text << "\"";
}

}  // namespace LiveStopRealModelTests
}  // namespace auren

#endif

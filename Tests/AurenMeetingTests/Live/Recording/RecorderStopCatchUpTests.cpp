// The stop of a recording whose live speech fell behind, with the real track
// replayer: the saved audio left is transcribed however slow the speech is,
// and only a failing one leaves the track incomplete.

#include <gtest/gtest.h>

#include <algorithm>

#include "AurenMeeting/Live/Recording/Recorder.hpp"
#include "AurenMeeting/Live/Replay/TrackReplayer.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "RecordingTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace RecorderStopCatchUpTests {

using namespace testsupport;

const std::string processing = "Processing saved mic audio\u2026";

TEST(RecorderStopCatchUp, TheSavedAudioLeftIsTranscribedHoweverLongTheSpeechTakesUnlessItFails) {
    struct Case {
        const char* name;
        std::optional<std::string> replayError;  // the replay's speech fails as it finishes
        std::vector<std::string> ids;
        std::vector<std::string> errors;
    };
    const std::vector<Case> cases{
        {"a finish far slower than every stop limit", std::nullopt, {"LAST-TURN"}, {}},
        {"a finish that fails", "The recogniser failed to decode.", {"SAID-SO-FAR"},
         {"mic: The recogniser failed to decode."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecorderFixture f;
        RecordingDependencies d = f.dependencies();
        // No time at all for the speech to finish: the live track falls
        // behind at the stop, and a replay held to these limits gives up.
        d.timeouts.speechFinishBase = std::chrono::milliseconds(0);
        d.timeouts.speechFinishPerAudioSecond = 0;
        d.replay = RecordingDependencies::liveReplay;
        auto capture = std::make_shared<FakeCapture>();
        f.captures.push_back(capture);
        f.speech.configure = [&c, made = std::make_shared<int>(0)](FakeSpeechSession& session) {
            if ((*made)++ == 0) {
                session.finishHangs = true;  // the live session never finishes
                return;
            }
            session.finishDoor.close();
            session.finalsOnAppend = {{0, segment("SAID-SO-FAR", 0.1, 0.4)}};
            session.finishResult = {segment("LAST-TURN", 0.2, 0.9)};
            session.finishError = c.replayError;
        };
        auto options = f.options(AudioSource::microphone);
        options.recordOnly = false;
        const auto recorder = f.make(options, d);
        f.await(recorder->start());
        ASSERT_EQ(capture->stream->offer(CapturedAudio{"mic", PCMFrame(std::vector<float>(48000, 0.01f), 48000, 1, 0),
                                                       false, std::nullopt}),
                  CapturedAudioStream::Offer::accepted);
        ASSERT_TRUE(waitUntil([&] { return f.speech.session(0)->appended().size() == 1; }));

        const auto running = launch(f.main, recorder->stopPath());
        ASSERT_TRUE(f.pumpUntil([&] {
            const auto replaying = f.speech.session(1);
            return running.isFinished() || (replaying && replaying->finishDoor.holding());
        }));
        // Held to the stop limits, the replay would have given up by now.
        ASSERT_FALSE(running.isFinished());
        f.speech.session(1)->finishDoor.open();
        ASSERT_TRUE(f.pumpUntil([&] { return running.isFinished(); }));
        const auto outcome = running.get();

        EXPECT_EQ(outcome.transcriptErrors, c.errors);
        ASSERT_TRUE(outcome.transcriptID.has_value());
        const auto transcript = AtomicFile::readJSON<Transcript>(
            SessionPaths::transcript(*outcome.transcriptID, outcome.directory), 1 << 24, testsupport::testEnv());
        EXPECT_EQ(idsOf(transcript.segments), c.ids);

        // The progress of the replay: each new tenth of the audio fed, then
        // 100 % once its speech has finished.
        std::vector<std::string> progress;
        for (const auto& message : f.messagesSoFar()) {
            if (message.rfind(processing + " ", 0) == 0) progress.push_back(message.substr(processing.size() + 1));
        }
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.front(), "0 %");
        EXPECT_NE(std::find(progress.begin(), progress.end(), "90 %"), progress.end());
        EXPECT_EQ(progress.back() == "100 %", c.errors.empty());
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end(), [](const std::string& a, const std::string& b) {
            return std::stoi(a) < std::stoi(b);
        }));
    }
}

}  // namespace RecorderStopCatchUpTests
}  // namespace auren

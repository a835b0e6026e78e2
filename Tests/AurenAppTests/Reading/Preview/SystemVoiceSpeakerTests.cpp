/*
 * Drives SystemVoiceSpeaker with real speech engines for playing, stopping and unknown voices,
 * then with a gated engine to catch the moment the speaker is let go in mid-job. The real-engine
 * tests share the Speaking fixture, whose callback records for each end whether it was a cancel.
 * They wait with QTest's functions, which keep Qt's events running so that work posted to the main
 * executor can arrive.
 */
#include "AurenApp/Reading/Preview/SystemVoiceSpeaker.hpp"

#include <QTest>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AurenContent/WebPages/QtMainExecutor.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenSynthesis/SystemVoices/NativeSpeechRenderer.hpp"
#include "Support/GatedSpeechEngine.hpp"
#include "Support/PrivatePulseServer.hpp"
#include "Support/TestEnv.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace SystemVoiceSpeakerTests {

// One sound server for the program: Qt's audio keeps the first it reached.
testsupport::PrivatePulseServer& speakerSoundServer() {
    static testsupport::PrivatePulseServer& server = testsupport::PrivatePulseServer::forTheProgram();
    return server;
}

// Real espeak-ng and flite speaking to the private server's null sink.
struct Speaking {
    // Declared first and so destroyed last: the executor holds a pointer to this pool.
    WorkerPool workers{2, "speaker-tests"};
    std::shared_ptr<QtMainExecutor> main;
    // One entry for each reported end: true for a cancel, false for an end of its own.
    std::vector<bool> ends;
    std::shared_ptr<SystemVoiceSpeaker> speaker;

    Speaking() {
        // The server must be there before Qt's audio first looks for one.
        speakerSoundServer();
        apptests::testApplication();
        main = std::make_shared<QtMainExecutor>(&workers);
        const SystemEnv& env = testsupport::testEnv();
        const NativeSpeechRenderer system({}, NativeSpeechRenderer::Services::system(env));
        const auto english = system.bestVoice("en");
        // A constructor cannot use a fatal assertion, so a missing voice is reported here and the
        // speaker is still made, without a default voice.
        EXPECT_TRUE(english) << "no English system voice";
        // The callback keeps this, so a Speaking must stay where it was built.
        speaker = SystemVoiceSpeaker::make({.main = main,
                                            .engines = NativeSpeechRenderer::Services::system(env).engines,
                                            .defaultVoice = english ? std::optional(english->id) : std::nullopt,
                                            .ended = [this](SystemSpeaker&, bool cancelled) { ends.push_back(cancelled); }});
    }
    ~Speaking() {
        // The speaker goes first, while the executor and the list its callback writes to still
        // exist.
        speaker.reset();
        main.reset();
    }
};

TEST(SystemVoiceSpeakerTests, anUtteranceIsPlayedToItsEndWithTheDefaultVoice) {
    Speaking speaking;
    speaking.speaker->speak(SystemUtterance{"Hello there.", std::nullopt, std::nullopt});
    // An early end also stops the wait; the next check then tells it apart from playing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return speaking.speaker->isPlaying() || !speaking.ends.empty(); }, 60000));
    EXPECT_TRUE(speaking.ends.empty()) << "it ended before it played";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !speaking.ends.empty(); }, 60000));
    EXPECT_EQ(speaking.ends, std::vector<bool>{false});
    EXPECT_FALSE(speaking.speaker->isPlaying());
}

TEST(SystemVoiceSpeakerTests, stoppingEndsThePlayingAtOnceAndIsToldOnce) {
    Speaking speaking;
    std::string text;
    // Twenty sentences leave plenty still to say when the stop comes.
    for (int i = 0; i < 20; ++i) text += "This sentence keeps the voice busy for a good while. ";
    speaking.speaker->speak(SystemUtterance{text, std::nullopt, 0.6F});
    ASSERT_TRUE(QTest::qWaitFor([&] { return speaking.speaker->isPlaying(); }, 60000));
    speaking.speaker->stopSpeaking();
    // The playing state changes within the call, while the report of the end may come later and is
    // waited for below.
    EXPECT_FALSE(speaking.speaker->isPlaying());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !speaking.ends.empty(); }, 60000));
    speaking.speaker->stopSpeaking();
    // Gives a second report the chance to arrive; the list must still hold the one cancel.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(speaking.ends, std::vector<bool>{true});
}

TEST(SystemVoiceSpeakerTests, aVoiceNoEngineHasEndsSilently) {
    // The first name has a prefix that belongs to no engine, the second a real engine's prefix
    // with a voice it lacks. Both must report a plain end, not a cancel.
    for (const std::string voice : {"nothing:else", "espeak-ng:no/such-voice"}) {
        Speaking speaking;
        speaking.speaker->speak(SystemUtterance{"Hello.", voice, std::nullopt});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !speaking.ends.empty(); }, 60000)) << voice;
        EXPECT_EQ(speaking.ends, std::vector<bool>{false}) << voice;
    }
}

// The speaker let go while its engine speaks, holding the engine's last
// reference: the engine ends with it, on the main thread, after its job (an
// engine ended by its own job aborts: "Resource deadlock avoided").
TEST(SystemVoiceSpeakerTests, anEngineLetGoWhileItSpeaksEndsOnTheThreadThatLetItGo) {
    apptests::testApplication();
    WorkerPool workers{1, "speaker-engine-tests"};
    const auto main = std::make_shared<QtMainExecutor>(&workers);
    const auto gate = std::make_shared<testsupport::SpeechGate>();
    // The engine is passed as a temporary, so the test keeps no reference that would outlive the
    // speaker's.
    auto speaker = SystemVoiceSpeaker::make({.main = main,
                                             .engines = {std::make_shared<testsupport::GatedSpeechEngine>(gate)},
                                             .defaultVoice = "gated:x",
                                             .ended = {}});
    speaker->speak(SystemUtterance{"Hello.", std::nullopt, std::nullopt});
    // Blocks until the engine is inside its job; without this the speaker could be gone before the
    // job began.
    gate->spoke.wait();
    speaker.reset();
    gate->open();
    EXPECT_EQ(gate->destroyedOn, std::this_thread::get_id());
    QCoreApplication::processEvents();
}

}  // namespace SystemVoiceSpeakerTests
}  // namespace auren

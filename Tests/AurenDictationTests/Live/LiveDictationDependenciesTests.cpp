// The dictation controller's services on this machine, against a private
// sound server and a fake logind.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Support/TestEnv.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenDictation/Controller/DictationController.hpp"
#include "AurenDictation/Live/LiveDictationServices.hpp"
#include "AurenDictation/Live/MicrophoneCapture.hpp"
#include "AurenSpeech/Engine/LocalSpeechEngine.hpp"
#include "AurenSpeech/Engine/SpeechPlatform.hpp"
#include "AurenSpeech/Whisper/WhisperSpeechModels.hpp"
#include "AurenSpeech/Whisper/WhisperSpeechSettings.hpp"
#include "Support/EnvironmentScope.hpp"
#include "Support/FakeLoginServices.hpp"
#include "Support/PrivateDBus.hpp"
#include "Support/PrivatePulseServer.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TinyWhisperModel.hpp"
#include "Support/WaitUntil.hpp"

namespace auren {
namespace LiveDictationDependenciesTests {

using testsupport::FakeLoginServices;
using Inhibitors = std::vector<FakeLoginServices::Inhibitor>;

TEST(LiveDictationDependencies, TheDisplayGuardIsLogindsIdleInhibitorAndARefusalLogsOnePowerLine) {
    testsupport::PrivateDBus bus;
    FakeLoginServices services(bus);
    LiveDictationServices machine;
    machine.bus = SystemBusConnector::at(bus.address());
    const DictationDependencies live = DictationDependencies::live(machine);

    const auto guard = live.keepDisplayAwake("Murmel dictation");
    // The guard has to exist before it is used below, and the inhibitor lasts until its release.
    ASSERT_TRUE(guard);
    EXPECT_EQ(services.inhibitors(), (Inhibitors{{"idle", "Murmel", "Murmel dictation", "block"}}));
    guard->release();
    EXPECT_TRUE(services.inhibitors().empty());

    testsupport::TemporaryFolder folder;
    LiveDictationServices noBus;
    noBus.bus = SystemBusConnector::at("unix:path=" + (folder.path() / "no-bus").string());
    // From here the fake logind refuses, which makes the existing `live` services the first of the
    // two failing cases. The second one has an address in an empty folder, where no bus listens.
    services.failInhibit("org.freedesktop.DBus.Error.AccessDenied");
    for (const auto& dependencies : {live, DictationDependencies::live(noBus)}) {
        LogCapture log;
        // A refusal gives an empty guard instead of an exception, so a dictation can go on without
        // it.
        EXPECT_FALSE(dependencies.keepDisplayAwake("Murmel dictation"));
        const auto lines = log.messages("power");
        ASSERT_EQ(lines.size(), 1u);
        // Only the start of the line is compared, because the rest depends on which of the two
        // failures happened.
        EXPECT_EQ(lines[0].rfind("No display-sleep assertion: Could not keep the computer awake", 0), 0u) << lines[0];
        // Counts the lines of all categories, so the power line must be the only thing logged.
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].level, LogLevel::error);
    }
    EXPECT_TRUE(services.inhibitors().empty());
}

TEST(LiveDictationDependencies, PermissionIsTheSoundServersAnswer) {
    {
        // The server lives only in this block, so the second question below is asked without it.
        testsupport::PrivatePulseServer server;
        EXPECT_EQ(DictationDependencies::live().permission(), "authorized");
    }
    testsupport::TemporaryFolder folder;
    // Points the client at a socket path that does not exist. An unreachable server must read as
    // "unknown", which is a different answer from a denial.
    const testsupport::EnvironmentScope noServer("PULSE_SERVER", "unix:" + (folder.path() / "none").string());
    EXPECT_EQ(DictationDependencies::live().permission(), "unknown");
}

// The frames of `capture` until `count` microphone frames were read, or
// they ended.
int readMicrophoneFrames(DictationCapture& capture, int count) {
    int read = 0;
    while (read < count) {
        // An empty stop token can never ask for a stop, so this waits until a frame comes or the
        // capture ends.
        const auto item = capture.nextFrame({});
        if (!item) break;
        EXPECT_EQ(item->track, "mic");
        ++read;
    }
    // Less than `count` means that the frames ended early, which is why callers compare the result
    // with what they asked for.
    return read;
}

TEST(LiveDictationDependencies, EachDictationRecordsTheDefaultMicrophoneOnACaptureOfItsOwn) {
    testsupport::PrivatePulseServer server;
    const DictationDependencies live = DictationDependencies::live();
    const auto first = live.makeCapture();
    const auto second = live.makeCapture();
    ASSERT_TRUE(first && second);
    ASSERT_NE(first, second);
    // Two different wrappers could still share one recording underneath, so the inner captures are
    // compared as well.
    ASSERT_NE(&std::dynamic_pointer_cast<MicrophoneCapture>(first)->capture(),
              &std::dynamic_pointer_cast<MicrophoneCapture>(second)->capture());

    first->start();
    second->start();
    EXPECT_EQ(readMicrophoneFrames(*first, 1), 1);
    first->stop();
    // The stopped one's frames end; the other goes on.
    while (first->nextFrame({})) {
    }
    EXPECT_EQ(readMicrophoneFrames(*second, 3), 3);

    // A reader that stops waiting gets no frame and no error.
    std::stop_source stopped;
    // Requested before the read, so the call below starts with a token that is already stopped.
    stopped.request_stop();
    EXPECT_FALSE(second->nextFrame(stopped.get_token()));
    second->stop();
    while (second->nextFrame({})) {
    }
    // A capture runs once.
    EXPECT_THROW(first->start(), std::exception);
}

TEST(LiveDictationDependencies, ADeniedMicrophoneFailsTheDictationWithoutACapture) {
    WorkerPool pool{2, "dictation-live-test"};
    auto executor = std::make_shared<ManualExecutor>(pool);
    // Counts how often a capture platform is asked for. It must still be 0 at the end, which shows
    // that the denial came before any recording was set up.
    std::atomic<int> platforms{0};
    LiveDictationServices machine;
    machine.permission = [] { return std::string("denied"); };
    machine.capturePlatform = [&platforms] {
        ++platforms;
        return AudioCapturePlatform::live();
    };
    testsupport::TemporaryFolder folder;
    // There is no bus at this address, so the display guard is refused in the same run as the
    // microphone.
    machine.bus = SystemBusConnector::at("unix:path=" + (folder.path() / "no-bus").string());
    std::vector<DictationStatus> statuses;
    DictationControllerSetup setup;
    setup.executor = executor;
    setup.locale = "en-US";
    setup.onUpdate = [&](const DictationStatus& status) { statuses.push_back(status); };
    setup.dependencies = DictationDependencies::live(machine);
    setup.timer = std::make_shared<ManualTimer>();
    {
        // Opened before the controller is made and kept until after it is gone, so that no line of
        // the dictation is missed.
        LogCapture log;
        auto controller = DictationController::make(std::move(setup));
        // True only says that the dictation was started; the denial arrives later as a status,
        // once the executor runs.
        EXPECT_TRUE(controller->begin());
        executor->runUntilIdle();
        controller.reset();
        // Work left on the executor by the controller's end still runs here, before the log is
        // counted.
        executor->runUntilIdle();
        // No logind here: the guard's refusal is logged and the dictation
        // still reaches its end.
        EXPECT_EQ(log.messages("power").size(), 1u);
    }
    // Waits for the pool before the statuses are counted, so that no job is still running by then.
    pool.shutdown();
    // Stops the test when the count is wrong, since the next line reads the second status.
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses[1].phase, DictationPhase::failed);
    EXPECT_EQ(platforms, 0);
}

// Random weights make up text from whatever they hear; silence never
// reaches them, so a dictation of silence alone stays empty.
TEST(LiveDictationDependencies, SilenceAloneGivesWhisperNothingToMakeTextOf) {
    // The silence is kept from whisper by the voice activity model, so the test means nothing in a
    // build without one.
    ASSERT_FALSE(LiveDictationServices::builtInVoiceActivityModel().empty());
    testsupport::TemporaryFolder folder;
    const auto models = folder.path() / "whisper";
    std::filesystem::create_directories(models / std::string(WhisperSpeechModels::liveModel));
    // A tiny model file in the place of the live one, under the folder name the model store looks
    // for.
    testsupport::TinyWhisperModel::write(models / std::string(WhisperSpeechModels::liveModel) / "ggml-base.bin");
    WhisperSpeechModelsDependencies modelDependencies{.env = SystemEnv::host()};
    modelDependencies.pin = WhisperSpeechModels::pinnedLiveModel();
    WhisperSpeechSettings settings;
    settings.decoder.threads = 1;
    // Keeps a decode short, should one happen after all.
    settings.decoder.maxTokens = 8;
    settings.decoder.noSpeechThreshold = 1.0F;  // every window heard as speech
    const auto engine = std::make_shared<const LocalSpeechEngine>(
        SpeechPlatform::whisper(std::make_shared<const WhisperSpeechModels>(models, modelDependencies), settings),
        std::make_shared<RecognizerLocaleCache>(), SpeechEngineLimits{}, testsupport::testEnv());
    LiveDictationServices machine;
    // Replaces only the recognizer; the gate in front of it is still the one that the live
    // services put there.
    machine.speech = [engine] { return SpeechService::over(engine); };
    std::atomic<int> updates{0};
    const auto speech = DictationDependencies::live(machine).makeSpeech(
        {.locale = "fr-FR", .onUpdate = [&updates](const TranscriptUpdate&) { ++updates; }});
    ASSERT_TRUE(speech);
    // 150 frames of 320 samples at 16000 Hz are 0.02 s each, 3 s in all, and each start time
    // follows from the frame number.
    for (int frame = 0; frame < 150; ++frame)  // 3 s in 20 ms frames
        speech->append(PCMFrame(std::vector<float>(320, 0.0F), 16000, 1, frame * 0.02));
    EXPECT_TRUE(speech->finish().empty());
    // No partial text may have been reported on the way either, not just an empty final result.
    EXPECT_EQ(updates, 0);
}

}  // namespace LiveDictationDependenciesTests
}  // namespace auren

// Hold-to-talk from a microphone of a private sound server, fed by paplay,
// through the live dictation services (pocketsphinx for en-US, the voice
// activity gate, a fake logind) to the text typed on a fake desktop.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <atomic>
#include <cctype>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenDictation/Desktop/HoldToTalk.hpp"
#include "AurenDictation/Live/LiveDictationServices.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/FakeLoginServices.hpp"
#include "Support/PrivateDBus.hpp"
#include "Support/PrivatePulseServer.hpp"
#include "Support/SpokenMeeting.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/WaitUntil.hpp"

namespace auren {
namespace HoldToTalkDictationTests {

using testsupport::FakeLoginServices;
using Inhibitors = std::vector<FakeLoginServices::Inhibitor>;

// Plays a synthesized sentence through a sound server of its own and checks what a held key ends
// up typing. The path runs from a playback sink through its monitor to the default microphone,
// then through capture and recognition to a callback that stores the text. The test owns the clock
// of the whole run: controller work happens when the executor is pumped, so both the wait for a
// phase and the wait for playback keep pumping it. Key presses go straight into the callback
// registered by the controller side.
constexpr const char* feedSink = "voicefeed";
constexpr const char* voiceSource = "voicemic";

// The samples are mono, so the frame count handed to libsndfile equals the sample count. A failed
// open ends only this helper, since the assertion returns from the function it stands in; the
// caller carries on.
void writeWave(const std::filesystem::path& path, const std::vector<float>& samples) {
    SF_INFO info{};
    info.samplerate = testsupport::spokenRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
}

// The lowercased words of a text, without punctuation.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> found;
    std::istringstream stream(text);
    for (std::string word; stream >> word;) {
        std::string kept;
        // Apostrophes are kept so that a contraction stays one word: "Don't stop!" gives "don't"
        // and "stop".
        for (const char c : word)
            if (std::isalnum(static_cast<unsigned char>(c)) || c == '\'')
                kept.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        // A token of punctuation alone, such as "-", leaves nothing and is dropped.
        if (!kept.empty()) found.push_back(kept);
    }
    return found;
}

// A desktop whose key the test presses and whose focused application keeps
// what is typed.
struct FakeDesktop {
    // Guards onAction only.
    std::mutex mutex;
    std::function<void(HotkeyAction)> onAction;
    std::vector<std::string> typed;

    DictationDesktop seam() {
        DictationDesktop desktop;
        // The returned pointer is just a non-null handle; releasing it does not clear onAction.
        // Both callbacks capture this, so the desktop has to outlive whatever holds the seam.
        desktop.watchHotkey = [this](std::function<void(HotkeyAction)> callback) -> std::shared_ptr<void> {
            std::lock_guard lock(mutex);
            onAction = std::move(callback);
            return std::make_shared<int>(0);
        };
        desktop.type = [this](const std::string& text) {
            typed.push_back(text);
            return true;
        };
        return desktop;
    }
    // Copies the callback under the lock and calls it after unlocking, so a callback that
    // registers again cannot deadlock. A hotkey watch must already be registered, because calling
    // an empty std::function throws.
    void press(HotkeyAction action) {
        std::function<void(HotkeyAction)> callback;
        {
            std::lock_guard lock(mutex);
            callback = onAction;
        }
        callback(action);
    }
};

TEST(HoldToTalkDictation, AHeldKeyTypesWhatTheMicrophoneHeardAndTheDisplayStaysAwakeMeanwhile) {
    testsupport::TemporaryFolder folder;
    testsupport::PrivatePulseServer server;
    // What is played into this sink comes out of its monitor, which the remapped source below
    // offers as a microphone.
    server.loadModule("module-null-sink", {std::string("sink_name=") + feedSink, "rate=16000", "channels=1",
                                           "channel_map=mono"});
    server.loadModule("module-remap-source", {std::string("source_name=") + voiceSource,
                                              std::string("master=") + feedSink + ".monitor", "channels=1",
                                              "channel_map=mono"});
    // The dictation setup names no microphone, so the default source has to be the fed one.
    server.setDefaultSource(voiceSource);
    const std::vector<float> sentence = testsupport::fliteSpeech(folder.path() / "sentence.wav", "hello world");
    // One second of silence goes before and after the sentence, so its words lie clear of the
    // start and end of the playback.
    std::vector<float> padded(testsupport::spokenRate, 0.0F);
    padded.insert(padded.end(), sentence.begin(), sentence.end());
    padded.insert(padded.end(), testsupport::spokenRate, 0.0F);
    const auto clip = folder.path() / "padded.wav";
    writeWave(clip, padded);

    testsupport::PrivateDBus bus;
    FakeLoginServices logind(bus);
    // The live session's own long jobs run beside the controller's.
    WorkerPool pool{WorkerPool::defaultMaxThreads, "hold-to-talk-e2e"};
    auto executor = std::make_shared<ManualExecutor>(pool);
    std::atomic<int> captures{0};
    LiveDictationServices machine;
    // Sends the inhibitor requests to the private bus, where the fake logind records them.
    machine.bus = SystemBusConnector::at(bus.address());
    machine.capturePlatform = [&captures] {
        ++captures;
        return AudioCapturePlatform::live();
    };
    std::vector<DictationStatus> statuses;
    std::vector<Inhibitors> heldAtFinalizing;
    DictationControllerSetup setup;
    setup.executor = executor;
    setup.locale = "en-US";
    setup.dependencies = DictationDependencies::live(machine);
    setup.onUpdate = [&](const DictationStatus& status) {
        statuses.push_back(status);
        // Samples the inhibitors at the moment finalizing is reported, which shows whether the
        // display guard was already released by then.
        if (status.phase == DictationPhase::finalizing) heldAtFinalizing.push_back(logind.inhibitors());
    };
    FakeDesktop desktop;
    auto holdToTalk = HoldToTalk::make(std::move(setup), desktop.seam());
    // Runs the queued work before each look at the phase; without that the phase could not
    // advance. A timeout fails the test but leaves only this lambda.
    const auto pumpUntilPhase = [&](DictationPhase phase) {
        ASSERT_TRUE(testsupport::waitUntil([&] {
            executor->runUntilIdle();
            return holdToTalk->controller()->status().phase == phase;
        })) << holdToTalk->controller()->status().message.value_or("");
    };
    // Plays `file` into the microphone while the dictation runs.
    const auto play = [&](const std::filesystem::path& file) {
        std::atomic<bool> done{false};
        // paplay blocks until the clip is played, so it gets its own thread while this one pumps
        // the executor. The jthread joins on leaving the lambda, before done, which is declared
        // earlier, is destroyed.
        std::jthread player([&] {
            testsupport::ChildProcess::run("/usr/bin/paplay",
                                           {"--server=" + server.serverAddress(), std::string("--device=") + feedSink,
                                            file.string()});
            done = true;
        });
        ASSERT_TRUE(testsupport::waitUntil([&] {
            executor->runUntilIdle();
            return done.load();
        }));
    };

    desktop.press(HotkeyAction::began);
    pumpUntilPhase(DictationPhase::listening);
    EXPECT_EQ(logind.inhibitors(), (Inhibitors{{"idle", "Murmel", "Murmel dictation", "block"}}));
    play(clip);
    desktop.press(HotkeyAction::ended);
    pumpUntilPhase(DictationPhase::result);
    // Without this check the loop below would pass on an empty list.
    ASSERT_FALSE(heldAtFinalizing.empty());
    for (const auto& held : heldAtFinalizing) EXPECT_TRUE(held.empty());
    ASSERT_EQ(desktop.typed.size(), 1u);
    const std::vector<std::string> typed = words(desktop.typed[0]);
    // Leaving out the first letter accepts both "Hello world" and "hello world".
    EXPECT_NE((" " + desktop.typed[0] + " ").find("ello world"), std::string::npos) << desktop.typed[0];
    // Nothing the recognizer hears in the sentence alone was made up from
    // the silence around it.
    const Transcript alone =
        SpeechService::live().transcribe((folder.path() / "sentence.wav").string(), "en-US", SpeechBackend::speech,
                                         nullptr, {});
    // A word misheard in the bare sentence is allowed here too; a word that turns up only with the
    // padding fails.
    std::set<std::string> known{"hello", "world"};
    for (const auto& segment : alone.segments)
        for (const auto& word : words(segment.text)) known.insert(word);
    for (const auto& word : typed) EXPECT_TRUE(known.count(word)) << word << " in " << desktop.typed[0];

    // A second dictation records on a capture of its own; logind now refuses
    // the display guard, which is logged and the dictation goes on.
    desktop.press(HotkeyAction::cancelled);
    pumpUntilPhase(DictationPhase::idle);
    logind.failInhibit("org.freedesktop.DBus.Error.AccessDenied");
    {
        LogCapture log;
        // The press is repeated on each poll while the phase is still idle, and stops once a
        // dictation has started.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            executor->runUntilIdle();
            if (holdToTalk->controller()->status().phase == DictationPhase::idle) desktop.press(HotkeyAction::began);
            executor->runUntilIdle();
            return holdToTalk->controller()->status().phase != DictationPhase::idle;
        }));
        pumpUntilPhase(DictationPhase::listening);
        play(clip);
        desktop.press(HotkeyAction::ended);
        pumpUntilPhase(DictationPhase::result);
        const auto lines = log.messages("power");
        // The capture began after the first dictation, so the one line belongs to the second.
        ASSERT_EQ(lines.size(), 1u);
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        EXPECT_EQ(lines[0].rfind("No display-sleep assertion: ", 0), 0u) << lines[0];
    }
    // One capture platform was made for each dictation.
    EXPECT_EQ(captures, 2);
    ASSERT_EQ(desktop.typed.size(), 2u);
    EXPECT_NE(desktop.typed[1].find("ello world"), std::string::npos) << desktop.typed[1];
    // The controller goes first, then the work still queued is run while the pool exists, and the
    // pool is shut down last.
    holdToTalk.reset();
    executor->runUntilIdle();
    pool.shutdown();
}

}  // namespace HoldToTalkDictationTests
}  // namespace auren

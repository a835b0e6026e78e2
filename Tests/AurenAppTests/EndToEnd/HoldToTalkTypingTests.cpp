// Hold-to-talk on the app's own path: the real key monitor on the fixture's
// display, the delegate's dictation switch and key handling, the display's
// own targets and a focused line edit of this program; the dictation's
// services scripted, or the live ones over a private sound server (paplay
// feeds its microphone), pocketsphinx for en-US, the voice activity gate and
// a fake logind.

#include <QLineEdit>
#include <QTest>
#include <sndfile.h>

#include <atomic>
#include <cctype>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AurenCore/Base/Log.hpp"
#include "AurenAppModel/Dictation/Control/DictationParts.hpp"
#include "AurenDictation/Live/LiveDictationServices.hpp"
#include "Dictation/Control/DictationSessionFixture.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/FakeLoginServices.hpp"
#include "Support/PrivateDBus.hpp"
#include "Support/PrivatePulseServer.hpp"
#include "Support/SpokenMeeting.hpp"
#include "Support/StorageTestSupport.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace HoldToTalkTypingTests {

// The app's delegate as Murmel makes it, with its own streamed writer and
// model fix (the settings' defaults: spoken code on, the fix off) and its own
// dictation parts: the real hold-to-talk monitor for Control–Alt–Space and
// the display's own targets under the fixture's window manager. The controller's services are
// `dependencies`; by default a silent microphone and a recognizer that hears
// the front of `heard` for each dictation (the last one again once the others
// are used up). A line edit of this program has the focus.
struct TypingApp {
    bool applicationMade = (apptests::testApplication(), true);
    WorkerPool workers;
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>(workers);
    std::filesystem::path home = apptests::AppDisplay::shared().freshHome("hold-to-talk-typing").at("HOME");
    std::shared_ptr<apptests::FakeSpeech> speechService = std::make_shared<apptests::FakeSpeech>();
    std::shared_ptr<DictationController> controller;
    std::vector<DictationStatus> statuses;
    QLineEdit edit;
    std::shared_ptr<AurenAppDelegate> delegate;

    // Sees each status the controller reports, on the main executor.
    std::function<void(const DictationStatus&)> seen;
    std::mutex heardMutex;
    std::deque<std::string> heard{"hello world"};

    // The scripted services.
    DictationDependencies scripted() {
        DictationDependencies dependencies;
        dependencies.permission = [] { return std::string("authorized"); };
        dependencies.makeCapture = [] { return std::make_shared<apptests::SilentMicrophone>(); };
        dependencies.makeSpeech = [this](const DictationSpeechRequest&) {
            const std::lock_guard lock(heardMutex);
            const std::string words = heard.front();
            if (heard.size() > 1) heard.pop_front();
            return std::make_shared<apptests::ScriptedSpeech>(words);
        };
        return dependencies;
    }

    explicit TypingApp(std::function<DictationDependencies()> dependencies = {}, std::size_t threads = 2)
        : workers(threads, "hold-to-talk-typing") {
        if (!dependencies) dependencies = [this] { return scripted(); };
        std::filesystem::create_directories(home / "support");
        std::filesystem::create_directories(home / "config");
        UserDefaults(home / "config", testsupport::testEnv()).set("shortcut", std::string("controlOptionSpace"));
        ::setenv("DISPLAY", apptests::AppDisplay::shared().display.c_str(), 1);
        AppHooks hooks = AppHooks::absent();
        hooks.applyAppearance = [] {};
        hooks.showSettings = [] {};
        hooks.updateSettings = [] {};
        hooks.openMainWindowAtLaunch = [] {};
        hooks.observeAppActivation = [](std::function<void(int)>) { return ObserverToken(std::make_shared<int>(0)); };
        AppParts parts = apptests::quietDictationParts(home, main);
        parts.makeController = [this, dependencies = std::move(dependencies)](ControllerRequest request) {
            controller = DictationController::make(DictationControllerSetup{
                .executor = main,
                .locale = request.locale,
                .startupTimeout = request.startupTimeout,
                .onUpdate =
                    [this, forward = request.onUpdate](const DictationStatus& status) {
                        statuses.push_back(status);
                        if (seen) seen(status);
                        forward(status);
                    },
                .dependencies = dependencies(),
            });
            return controller;
        };
        // The app's own dictation parts (its key watch, the held keys typing
        // lets go of, the display's targets); what asks the machine is faked.
        DictationParts dictation =
            DictationParts::live(testsupport::testEnv(), main, Environment{{"LANG", "en_US.UTF-8"}});
        dictation.speech = speechService->service(speechService);
        dictation.microphonePermission = [] { return std::string("authorized"); };
        dictation.accessibilityTrusted = [] { return true; };
        dictation.requestMicrophone = [] { return true; };
        dictation.frontmostProcess = [] { return std::optional<int>(::getpid()); };
        dictation.programReplaced = [] { return false; };
        dictation.localModel = nullptr;
        parts.dictation = std::move(dictation);
        delegate = AurenAppDelegate::make(std::move(parts), hooks);
        delegate->applicationDidFinishLaunching();
        main->runUntilIdle();
    }
    ~TypingApp() {
        if (controller) controller->cancel();
        main->runUntilIdle();
        if (delegate) delegate->applicationWillTerminate();
        delegate.reset();
        main->runUntilIdle();
        controller.reset();
        main->runUntilIdle();
        workers.shutdown();
        main->runUntilIdle();
    }

    // Runs the delegate's executor and Qt's events until `condition` holds.
    bool runUntil(const std::function<bool()>& condition) {
        return QTest::qWaitFor(
            [&] {
                main->runUntilIdle();
                return condition();
            },
            60000);
    }
    bool focusEdit() {
        edit.setWindowTitle("HoldToTalkTyping");
        edit.resize(400, 40);
        edit.show();
        return runUntil([&] {
            if (!edit.isActiveWindow()) edit.activateWindow();
            edit.setFocus();
            return edit.isActiveWindow() && edit.hasFocus();
        });
    }
    // How many times the controller went into `phase`.
    int entered(DictationPhase phase) const {
        int found = 0;
        for (std::size_t i = 0; i < statuses.size(); ++i) {
            found += statuses[i].phase == phase && (i == 0 || statuses[i - 1].phase != phase) ? 1 : 0;
        }
        return found;
    }
    int count(DictationPhase phase) const {
        int found = 0;
        for (const DictationStatus& status : statuses) found += status.phase == phase ? 1 : 0;
        return found;
    }
};

int xtestKeys(std::vector<std::string> steps) {
    steps.insert(steps.begin(), apptests::AppDisplay::shared().display);
    return testsupport::ChildProcess::run(std::string(AUREN_TEST_HELPERS_DIR) + "/xtest_keys", steps);
}

TEST(HoldToTalkTyping, ControlAltSpaceHeldAndReleasedTypesWhatWasHeardIntoTheFocusedLineEditOnce) {
    TypingApp app;
    ASSERT_EQ(app.delegate->shortcut, HotkeyChoice::controlOptionSpace);
    app.delegate->enable();
    ASSERT_TRUE(app.runUntil([&] { return app.delegate->enabled && !app.delegate->dictationState().enabling; }))
        << app.delegate->message;
    ASSERT_TRUE(app.focusEdit());

    ASSERT_EQ(xtestKeys({"+Control_L", "+Alt_L", "+space"}), 0);
    const bool listening = app.runUntil([&] { return app.count(DictationPhase::listening) > 0; });
    ASSERT_EQ(xtestKeys({"-space", "-Alt_L", "-Control_L"}), 0);
    ASSERT_TRUE(listening) << app.delegate->message;
    ASSERT_TRUE(app.runUntil([&] { return app.count(DictationPhase::result) == 1 && !app.delegate->isBusy(); }))
        << app.delegate->message;
    EXPECT_TRUE(app.runUntil([&] { return app.edit.text().toStdString() == "hello world"; }))
        << app.edit.text().toStdString();

    EXPECT_EQ(app.count(DictationPhase::preparing), 1);
    EXPECT_EQ(app.delegate->message, "Typed into AurenAppTests \u2014 hold Control\u2013Alt\u2013Space for another "
                                     "dictation");
    // Once: the key's own events typed nothing, and nothing came twice.
    EXPECT_EQ(app.edit.text().toStdString(), "hello world");
}

// Holds Control–Alt–Space until the app listens for the `dictation`-th time.
bool holdUntilListening(TypingApp& app, int dictation) {
    if (xtestKeys({"+Control_L", "+Alt_L", "+space"}) != 0) return false;
    return app.runUntil([&] { return app.entered(DictationPhase::listening) >= dictation; });
}
void letGo() { ASSERT_EQ(xtestKeys({"-space", "-Alt_L", "-Control_L"}), 0); }

TEST(HoldToTalkTyping, EachResultWithTextIsTypedOnceAndNeitherAnEmptyNorAThrownAwayOneTypesAnything) {
    TypingApp app;
    app.heard = {"hello world", "", "not this one"};
    app.delegate->enable();
    ASSERT_TRUE(app.runUntil([&] { return app.delegate->enabled && !app.delegate->dictationState().enabling; }))
        << app.delegate->message;
    ASSERT_TRUE(app.focusEdit());

    const bool first = holdUntilListening(app, 1);
    letGo();
    ASSERT_TRUE(first) << app.delegate->message;
    ASSERT_TRUE(app.runUntil([&] { return app.entered(DictationPhase::result) == 1 && !app.delegate->isBusy(); }))
        << app.delegate->message;
    ASSERT_TRUE(app.runUntil([&] { return app.edit.text().toStdString() == "hello world"; }))
        << app.edit.text().toStdString();

    // A result without text types nothing.
    const bool second = holdUntilListening(app, 2);
    letGo();
    ASSERT_TRUE(second) << app.delegate->message;
    ASSERT_TRUE(app.runUntil([&] { return app.entered(DictationPhase::result) == 2 && !app.delegate->isBusy(); }))
        << app.delegate->message;
    EXPECT_EQ(app.edit.text().toStdString(), "hello world");

    // A dictation thrown away (Escape) before the key's release types nothing.
    const bool third = holdUntilListening(app, 3);
    ASSERT_EQ(xtestKeys({"+Escape", "-Escape"}), 0);
    const bool cancelled = app.runUntil([&] { return app.controller->status().phase == DictationPhase::idle; });
    letGo();
    ASSERT_TRUE(third) << app.delegate->message;
    ASSERT_TRUE(cancelled) << app.delegate->message;
    ASSERT_TRUE(app.runUntil([&] { return !app.delegate->isBusy(); })) << app.delegate->message;
    EXPECT_EQ(app.entered(DictationPhase::result), 2);
    EXPECT_EQ(app.edit.text().toStdString(), "hello world");
}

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
        for (const char c : word)
            if (std::isalnum(static_cast<unsigned char>(c)) || c == '\'')
                kept.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        if (!kept.empty()) found.push_back(kept);
    }
    return found;
}

TEST(HoldToTalkTyping, AHeldKeyTypesWhatTheMicrophoneHeardAndTheDisplayStaysAwakeMeanwhile) {
    using testsupport::FakeLoginServices;
    using Inhibitors = std::vector<FakeLoginServices::Inhibitor>;
    constexpr const char* feedSink = "voicefeed";
    constexpr const char* voiceSource = "voicemic";
    testsupport::TemporaryFolder folder;
    testsupport::PrivatePulseServer server;
    server.loadModule("module-null-sink", {std::string("sink_name=") + feedSink, "rate=16000", "channels=1",
                                           "channel_map=mono"});
    server.loadModule("module-remap-source", {std::string("source_name=") + voiceSource,
                                              std::string("master=") + feedSink + ".monitor", "channels=1",
                                              "channel_map=mono"});
    server.setDefaultSource(voiceSource);
    const std::vector<float> sentence = testsupport::fliteSpeech(folder.path() / "sentence.wav", "hello world");
    std::vector<float> padded(testsupport::spokenRate, 0.0F);
    padded.insert(padded.end(), sentence.begin(), sentence.end());
    padded.insert(padded.end(), testsupport::spokenRate, 0.0F);
    const auto clip = folder.path() / "padded.wav";
    writeWave(clip, padded);

    testsupport::PrivateDBus bus;
    FakeLoginServices logind(bus);
    std::atomic<int> captures{0};
    LiveDictationServices machine;
    machine.bus = SystemBusConnector::at(bus.address());
    machine.capturePlatform = [&captures] {
        ++captures;
        return AudioCapturePlatform::live();
    };
    // The live session's own long jobs run beside the controller's.
    TypingApp app([&machine] { return DictationDependencies::live(machine); }, WorkerPool::defaultMaxThreads);
    std::vector<Inhibitors> heldAtFinalizing;
    app.seen = [&](const DictationStatus& status) {
        if (status.phase == DictationPhase::finalizing) heldAtFinalizing.push_back(logind.inhibitors());
    };
    app.delegate->enable();
    ASSERT_TRUE(app.runUntil([&] { return app.delegate->enabled && !app.delegate->dictationState().enabling; }))
        << app.delegate->message;
    ASSERT_TRUE(app.focusEdit());
    // Plays `file` into the microphone while the dictation runs.
    const auto play = [&](const std::filesystem::path& file) {
        std::atomic<bool> done{false};
        std::jthread player([&] {
            testsupport::ChildProcess::run("/usr/bin/paplay",
                                           {"--server=" + server.serverAddress(), std::string("--device=") + feedSink,
                                            file.string()});
            done = true;
        });
        ASSERT_TRUE(app.runUntil([&] { return done.load(); }));
    };

    const bool listening = holdUntilListening(app, 1);
    if (listening) {
        EXPECT_EQ(logind.inhibitors(), (Inhibitors{{"idle", "Murmel", "Murmel dictation", "block"}}));
        play(clip);
    }
    letGo();
    ASSERT_TRUE(listening) << app.delegate->message;
    ASSERT_TRUE(app.runUntil([&] { return app.entered(DictationPhase::result) == 1 && !app.delegate->isBusy(); }))
        << app.delegate->message;
    ASSERT_FALSE(heldAtFinalizing.empty());
    for (const auto& held : heldAtFinalizing) EXPECT_TRUE(held.empty());
    // What is typed while the key is held reaches the line edit through the
    // display, after the result.
    ASSERT_TRUE(app.runUntil([&] { return app.edit.text().toStdString().find("ello world") != std::string::npos; }))
        << app.edit.text().toStdString();
    const std::string first = app.edit.text().toStdString();
    EXPECT_EQ(first.find("ello world", first.find("ello world") + 1), std::string::npos) << first;
    // Nothing the recognizer hears in the sentence alone was made up from
    // the silence around it.
    const Transcript alone =
        SpeechService::live().transcribe((folder.path() / "sentence.wav").string(), "en-US", SpeechBackend::speech,
                                         nullptr, {});
    std::set<std::string> known{"hello", "world"};
    for (const auto& segment : alone.segments)
        for (const auto& word : words(segment.text)) known.insert(word);

    // A second dictation records on a capture of its own; logind now refuses
    // the display guard, which is logged and the dictation goes on.
    logind.failInhibit("org.freedesktop.DBus.Error.AccessDenied");
    {
        LogCapture log;
        const bool again = holdUntilListening(app, 2);
        if (again) play(clip);
        letGo();
        ASSERT_TRUE(again) << app.delegate->message;
        ASSERT_TRUE(app.runUntil([&] { return app.entered(DictationPhase::result) == 2 && !app.delegate->isBusy(); }))
            << app.delegate->message;
        const auto lines = log.messages("power");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("No display-sleep assertion: ", 0), 0u) << lines[0];
    }
    EXPECT_EQ(captures, 2);
    ASSERT_TRUE(app.runUntil([&] {
        const std::string text = app.edit.text().toStdString();
        return text.starts_with(first) && text.find("ello world", first.size()) != std::string::npos;
    })) << app.edit.text().toStdString();
    const std::string both = app.edit.text().toStdString();
    for (const std::string& typed : {first, both.substr(first.size())}) {
        for (const auto& word : words(typed)) EXPECT_TRUE(known.count(word)) << word << " in " << both;
    }
}

}  // namespace HoldToTalkTypingTests
}  // namespace auren

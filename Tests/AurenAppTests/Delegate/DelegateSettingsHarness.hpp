#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QMainWindow>

#include "AppDisplay.hpp"
#include "AurenApp/Delegate/AurenAppDelegate.hpp"
#include "AurenApp/MainWindow/MainWindowController.hpp"
#include "AurenApp/StatusItem/StatusItem.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenAppModelTests/Dictation/Control/DictationControlFixture.hpp"
#include "Support/TestEnv.hpp"
#include "Support/WaitUntil.hpp"
#include "TestApplication.hpp"

namespace auren::apptests {

// A status item that only keeps what it was given.
class KeptStatusItem final : public StatusItem {
public:
    // Each call replaces the whole list, so menuTitles and choose see only the latest menu.
    void showItems(std::vector<StatusMenuItem> items) override { items_ = std::move(items); }
    void setToolTip(const std::string&) override {}
    void setMenuVisibilityHandler(std::function<void(bool)>) override {}
    void setReopenHandler(std::function<void()> handler) override { reopen = std::move(handler); }
    std::string statusLine() const override { return {}; }
    std::vector<std::string> menuTitles() const override {
        std::vector<std::string> titles;
        for (const StatusMenuItem& item : items_) titles.push_back(item.title);
        return titles;
    }
    // Runs the action of the item titled `title`.
    bool choose(const std::string& title) const {
        // The first item that has both the title and an action wins. An item with the right title
        // but no action is passed over, so choosing it gives false, just like an unknown title.
        for (const StatusMenuItem& item : items_) {
            if (item.title == title && item.action) {
                item.action();
                return true;
            }
        }
        return false;
    }

    // Empty until setReopenHandler is called. It is public so that a test can call it in place of
    // a click on the icon.
    std::function<void()> reopen;

private:
    std::vector<StatusMenuItem> items_;
};

// A delegate with its own Settings side and main window, over recording fakes
// of the later stages' hooks and of the system, a manual main executor and a
// manual timer, with its defaults and support folder in a fresh home. The
// facts the hooks report are fixed (see the constructor) and may be changed
// before `make`.
struct DelegateSettingsHarness {
    using Calls = std::vector<std::string>;

    // Entries are a hook's name, or the name and its arguments joined by colons, such as
    // "setDockPresence:true:main". The list is shared because the recording hooks hold it
    // themselves and not through the harness.
    std::shared_ptr<Calls> calls = std::make_shared<Calls>();
    // Declared before main because the executor is constructed from this pool, and members are
    // initialised in declaration order.
    WorkerPool workers{2, "delegate-settings-tests"};
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>(workers);
    std::shared_ptr<ManualTimer> timer = std::make_shared<ManualTimer>();
    std::filesystem::path home;
    std::filesystem::path support;
    std::filesystem::path config;
    std::shared_ptr<FakeSpeech> speech = std::make_shared<FakeSpeech>();
    std::shared_ptr<FakeWatches> watches = std::make_shared<FakeWatches>();
    // Read again on each permission query, so a change made after make is seen too. The same holds
    // for accessibility.
    std::string microphone = "authorized";
    bool accessibility = true;
    // What the setup assistant works through (nothing by default).
    SetupAssistantParts setupAssistant;
    // Counts the requests. The fake request grants access each time, but leaves the microphone
    // string above as it is.
    std::shared_ptr<int> microphoneRequests = std::make_shared<int>(0);
    // The locales the speech model was installed for (on the worker pool).
    std::shared_ptr<std::mutex> installMutex = std::make_shared<std::mutex>();
    // Written while installMutex is held, so take the same lock to read it while an install may
    // still be running.
    std::shared_ptr<std::vector<std::string>> installs = std::make_shared<std::vector<std::string>>();
    // What the install throws, when set.
    std::shared_ptr<std::optional<std::string>> installFailure = std::make_shared<std::optional<std::string>>();
    // The settings hook reads this when it is called, not when the harness is built.
    bool meetingRecording = false;
    // How many snapshots were built (each asks for the natural voices).
    std::shared_ptr<int> snapshots = std::make_shared<int>(0);
    AppHooks hooks = AppHooks::absent();
    // The support folder's watcher; empty: one that never fires.
    std::function<ObserverToken(const std::filesystem::path&, std::function<void()>)> watchFolder;
    // What the build says about updating itself (none, as this build).
    UpdateSource updates = UpdateSource::none();
    // The history the delegate is made with (empty: one that keeps nothing).
    std::function<AppHistory()> makeHistory;
    // The meeting side the delegate sets up (empty: none).
    std::function<MeetingAppState(std::function<void()> onChange)> makeMeetings;
    // Null until the delegate asks for a controller. The harness shares ownership, so the
    // destructor has to release it separately from the delegate.
    std::shared_ptr<DictationController> controller;
    std::shared_ptr<AurenAppDelegate> delegate;
    // The status item the launch made; none before.
    KeptStatusItem* statusItem = nullptr;

    // Fills in the hooks with fixed answers and recorders but makes no delegate, which leaves the
    // test free to replace any hook before make.
    explicit DelegateSettingsHarness(const std::string& name) {
        testApplication();
        home = AppDisplay::shared().freshHome(name).at("HOME");
        support = home / "support";
        config = home / "config";
        // Only the support folder is created here. The config folder is left to storeDefaults, so
        // a harness without stored values starts with no defaults file of its own making.
        std::filesystem::create_directories(support);
        // Captures the shared list and not the harness, so each hook that copies this recorder can
        // be called without reaching into the harness.
        const auto record = [calls = calls](std::string call) { calls->push_back(std::move(call)); };
        // The look stays the tests' own unless a test asks for the app's.
        hooks.applyAppearance = [] {};
        hooks.showSetupAssistant = [record](bool verify) {
            record(std::string("showSetupAssistant:") + (verify ? "verify" : "assistant"));
        };
        hooks.hideOverlay = [record] { record("hideOverlay"); };
        SettingsHooks& settings = hooks.settings;
        settings.timer = timer;
        settings.inputMonitoringAllowed = [] { return true; };
        settings.systemAudioAllowed = [] { return false; };
        settings.speakerModels = [] { return SettingsHooks::SpeakerModels{"verified", "3 models", false}; };
        settings.deepTranscription = [] {
            return SettingsHooks::DeepTranscription{"installed", "Large model, 1.6 GB", true};
        };
        settings.meetingSummaries = [] { return true; };
        settings.meetingSummariesUnavailable = [] { return std::optional<std::string>(); };
        // The locale is part of the message, so a test can tell which one was asked about: "en_CA"
        // gives "No local model for en_CA".
        settings.aiFixUnavailable = [](const std::string& locale) {
            return std::optional<std::string>("No local model for " + locale);
        };
        settings.installSpeakerModels = [record](bool resumable) {
            record(std::string("installSpeakerModels:") + (resumable ? "true" : "false"));
        };
        settings.refreshSpeakerModels = [record] { record("refreshSpeakerModels"); };
        settings.installDeepTranscriptionModel = [record] { record("installDeepTranscriptionModel"); };
        settings.toggleDeepTranscription = [record] { record("toggleDeepTranscription"); };
        settings.toggleMeetingSummaries = [record] { record("toggleMeetingSummaries"); };
        settings.refreshMeetingStartPanel = [record] { record("refreshMeetingStartPanel"); };
        // Unlike the recorders, this one captures the harness itself and must not be called once
        // the harness is gone.
        settings.meetingRecording = [this] { return meetingRecording; };
        settings.setDockPresence = [record](bool visible, const std::string& reason) {
            record(std::string("setDockPresence:") + (visible ? "true:" : "false:") + reason);
        };
        settings.history = [] {
            return SettingsHooks::History{HistoryRetention::days7, 12, false, true, 4096};
        };
        settings.reloadHistory = [record] { record("reloadHistory"); };
        settings.confirmClearHistory = [record] { record("confirmClearHistory"); };
        settings.changeKeepsHistoryAudio = [record](bool keep) {
            record(std::string("changeKeepsHistoryAudio:") + (keep ? "true" : "false"));
        };
        // The chosen retention is left out of the entry, so count can show that a change was made
        // but not which one.
        settings.changeHistoryRetention = [record](HistoryRetention) { record("changeHistoryRetention"); };
        settings.naturalVoices = [snapshots = snapshots] {
            ++*snapshots;
            return std::map<NaturalVoicePack, SetupState::NaturalVoiceRow>{
                {NaturalVoicePack::english, {true, false, "Installed", std::nullopt, true}}};
        };
        settings.performReadingSetup = [record](SetupAction action) {
            record("performReadingSetup:" + std::string(SetupActions::name(action)));
        };
        settings.overlayShowsAttention = [] { return false; };
        settings.updaterChecksAutomatically = [] { return std::optional<bool>(); };
        settings.setChecksAutomatically = [record](bool on) {
            record(std::string("setChecksAutomatically:") + (on ? "true" : "false"));
        };
    }

    // The order matters. The window is hidden while its delegate still exists, then the delegate
    // and the controller are released one after the other, each followed by a drain so that work
    // they posted runs while the harness members are still there. The worker pool stops last
    // because the main executor was built on it.
    ~DelegateSettingsHarness() {
        // Both checks are needed: a test may never call make, and a delegate may never have opened
        // a window.
        if (delegate && delegate->mainWindow()) delegate->mainWindow()->window()->hide();
        delegate.reset();
        main->runUntilIdle();
        controller.reset();
        main->runUntilIdle();
        workers.shutdown();
    }

    // Builds a new object over the config folder on each call. The delegate gets one and stored
    // uses another, so the two meet through that folder.
    UserDefaults defaults() const { return UserDefaults(config, testsupport::testEnv()); }

    // Replaces the whole file rather than merging keys, so pass all values in one call, and do so
    // before make if the delegate is to start with them.
    void storeDefaults(const nlohmann::json& values) const {
        std::filesystem::create_directories(config);
        // The stream is a temporary, so the file is flushed and closed by the end of this
        // statement.
        std::ofstream(config / "defaults.json") << values.dump();
    }

    std::optional<nlohmann::json> stored(const std::string& key) const { return defaults().value(key); }

    // Records every call of a hook the tests do not set otherwise: the
    // refreshes, showing Settings, the enable.
    void recordDelegateHooks() {
        // Call this before make, which is where the hooks are handed over.
        const auto record = [calls = calls](std::string call) { calls->push_back(std::move(call)); };
        hooks.updateSettings = [record] { record("updateSettings"); };
        hooks.enable = [record] { record("enable"); };
    }

    // Assembles the dictation parts, the history and the application parts, then creates the
    // delegate without running its launch. Tests that need the status item or loaded languages use
    // launch instead.
    AurenAppDelegate& make() {
        DictationParts parts{
            .speech = speech->service(speech),
            .microphonePermission = [this] { return microphone; },
            .accessibilityTrusted = [this] { return accessibility; },
            .requestMicrophone =
                [requests = microphoneRequests] {
                    ++*requests;
                    return true;
                },
            .makeHotkeyWatch =
                [watches = watches](HotkeyChoice shortcut,
                                    std::function<void(HotkeyAction)>) -> std::unique_ptr<HotkeyWatch> {
                // Keeps the requested shortcut for the test to inspect. The action handler is
                // dropped, so the fake watch cannot report a key press through it.
                watches->shortcuts.push_back(shortcut);
                return std::make_unique<FakeHotkeyWatch>(watches);
            },
            .frontmostProcess = [] { return std::optional<int>(4242); },
            .environment = Environment{{"LANG", "en_CA.UTF-8"}},
        };
        // Replaces the installer after the fake service has filled in the speech parts. It
        // captures the shared pointers and not the harness, since it may run on a worker thread.
        parts.speech.installAssets = [mutex = installMutex, installs = installs, failure = installFailure](
                                         const std::string& locale, SpeechBackend, std::stop_token) {
            std::lock_guard lock(*mutex);
            // The failure comes before the entry is added, so a failed install leaves no trace in
            // installs.
            if (*failure) throw std::runtime_error(**failure);
            installs->push_back(locale);
        };
        // The default history does nothing and reports each flush as written, so nothing waits on
        // it.
        AppHistory history;
        history.setHandlers = [](std::function<void()>, std::function<void(const std::string&)>) {};
        history.start = [] {};
        history.stop = [] {};
        history.flush = [](double) { return DictationHistoryService::FlushResult::written; };
        // This replaces the whole object, so a test's own makeHistory must supply every function
        // it needs; none of the defaults above are kept.
        if (makeHistory) history = makeHistory();
        // Work meant for off the main thread runs inline here, so it has finished when the call
        // returns and needs no waiting.
        AppParts made{
            .env = testsupport::testEnv(),
            .main = main,
            .defaults = defaults(),
            .supportFolder = support,
            .makeController =
                [this](ControllerRequest request) {
                    // The controller shares the manual executor with the delegate, so draining
                    // main advances both.
                    controller = DictationController::make(DictationControllerSetup{
                        .executor = main,
                        .locale = request.locale,
                        .startupTimeout = request.startupTimeout,
                        .onUpdate = request.onUpdate,
                        .dependencies = {},
                    });
                    return controller;
                },
            .history = std::move(history),
            .makeStatusItem =
                [this]() -> std::unique_ptr<StatusItem> {
                    auto item = std::make_unique<KeptStatusItem>();
                    // The raw pointer is taken before ownership passes to the delegate, and is
                    // valid only as long as the delegate keeps the item.
                    statusItem = item.get();
                    return item;
                },
            .watchFolder = watchFolder ? watchFolder
                                       : [](const std::filesystem::path&, std::function<void()>) -> ObserverToken {
                                             // The change callback is dropped, so this watcher
                                             // never fires. The token is a dummy but not null.
                                             return std::make_shared<int>(0);
                                         },
            .refreshPeopleNames = [] {},
            .peopleNames = [] { return std::vector<std::string>{}; },
            .offMain = [](std::function<void()> work) { work(); },
            .exitLoop = [] {},
            .dictation = std::move(parts),
            .updates = updates,
            .setupAssistant = setupAssistant,
        };
        made.makeMeetings = makeMeetings;
        delegate = AurenAppDelegate::make(std::move(made), hooks);
        return *delegate;
    }

    // Makes the delegate and runs its launch (showing Settings recorded
    // instead of opened), then the tasks it started.
    AurenAppDelegate& launch() {
        // Set on each launch, so it overrides a showSettings hook the test installed earlier.
        hooks.showSettings = [calls = calls] { calls->push_back("showSettings"); };
        make();
        delegate->applicationDidFinishLaunching();
        // The languages' load the launch posts, waited for to its end.
        main->runUntilIdle();
        loadLanguages();
        // Calls recorded during start-up are dropped, so counts after launch start from zero.
        // After a plain make they are still in the list.
        calls->clear();
        return *delegate;
    }

    // Loads the dictation languages of the fake speech service.
    void loadLanguages() {
        // The task runs on the manual executor and would not advance by itself. The wait therefore
        // drains it until the task has ended and the language state has stopped refreshing.
        auto task = auren::launch(main, delegate->dictationLanguage().loadLanguages());
        runUntil([&] { return task.isFinished() && !delegate->dictationLanguage().languageState().isRefreshing(); });
    }

    // Each round drains the main executor, then lets Qt deliver its events, and only then tests
    // the condition, so effects of both are visible to it.
    bool runUntil(const std::function<bool()>& condition) {
        return testsupport::waitUntil([&] {
            main->runUntilIdle();
            QCoreApplication::processEvents();
            return condition();
        });
    }

    // Compares whole entries, arguments included: "setDockPresence:true:main" does not count
    // "setDockPresence:false:main", and "setDockPresence" alone counts neither.
    int count(const std::string& call) const {
        int found = 0;
        for (const std::string& made : *calls) found += made == call ? 1 : 0;
        return found;
    }
};

}  // namespace auren::apptests

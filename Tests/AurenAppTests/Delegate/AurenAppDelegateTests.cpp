/*
 * Drives a real AurenAppDelegate through launch, menu, dictation, quit and meetings, with its
 * outside effects replaced by closures that append a name to one shared call list. Harness builds
 * those closures and keeps the callbacks the delegate hands out, so a test can fire them and then
 * compare the list, the status item and the delegate's state. Work queued on the main executor
 * waits until a test drains it with runUntilIdle, which lets a test look at the moment before a
 * task runs. Hooks, stored defaults and files have to be in place before make() and the launch
 * that use them. MeetingHarness adds a fake recording and the real tray icon; its tests change the
 * recording, call the saved change callback and read the Qt menu and message boxes.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMessageBox>
#include <QPoint>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWidget>

#include "AppDisplay.hpp"
#include "AurenAppModelTests/Dictation/Control/DictationControlFixture.hpp"
#include "AurenAppModel/Corrections/AppCorrections.hpp"
#include "AurenAudio/Dictation/DictationAudioWriter.hpp"
#include "AurenApp/Delegate/AurenAppDelegate.hpp"
#include "AurenApp/Delegate/MeetingQuit.hpp"
#include "AurenApp/StatusItem/StatusItem.hpp"
#include "AurenApp/StatusItem/TrayStatusItem.hpp"
#include "AurenApp/Delegate/AppMeetingSide.hpp"
#include "AurenAppModel/MainWindow/MeetingContent/LiveMeetingHeader.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingRecording.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingRecordingCommands.hpp"
#include "TestApplication.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Session/PCMFrame.hpp"
#include "Support/TestEnv.hpp"
#include "Support/WaitUntil.hpp"

namespace auren {
namespace AurenAppDelegateTests {

using Calls = std::vector<std::string>;

// Keeps the last item list it was given instead of drawing a menu. Just showItems writes to the
// call list, as "showMenu"; a new tooltip or visibility handler is stored silently, so neither
// shows up in the order checks.
class RecordingStatusItem final : public StatusItem {
public:
    explicit RecordingStatusItem(std::shared_ptr<Calls> calls) : calls_(std::move(calls)) {}
    void showItems(std::vector<StatusMenuItem> items) override {
        calls_->push_back("showMenu");
        items_ = std::move(items);
    }
    void setToolTip(const std::string& toolTip) override { toolTip_ = toolTip; }
    void setMenuVisibilityHandler(std::function<void(bool)> handler) override { visibility_ = std::move(handler); }
    // The status line is recognised by form, not by text: it is the first item that is neither a
    // separator nor enabled. An empty string therefore means that the menu has no disabled line,
    // which is how the tests check that dictation is on and idle.
    std::string statusLine() const override {
        for (const StatusMenuItem& item : items_) {
            if (!item.separator && !item.enabled) return item.title;
        }
        return {};
    }
    std::vector<std::string> menuTitles() const override {
        std::vector<std::string> titles;
        for (const StatusMenuItem& item : items_) titles.push_back(item.title);
        return titles;
    }
    // Runs the action of the first item with this title that has one. A title that is not there,
    // or whose item has no action, fails the test without throwing, so the checks after the call
    // still run.
    void choose(const std::string& title) const {
        for (const StatusMenuItem& item : items_) {
            if (item.title == title && item.action) return item.action();
        }
        ADD_FAILURE() << "no item " << title;
    }
    void chooseQuit() const { choose("Quit Murmel"); }
    const std::string& toolTip() const { return toolTip_; }
    // Needs a handler from setMenuVisibilityHandler first; calling an empty std::function throws
    // std::bad_function_call.
    void menuVisibility(bool open) const { visibility_(open); }

private:
    std::shared_ptr<Calls> calls_;
    std::vector<StatusMenuItem> items_;
    std::string toolTip_;
    std::function<void(bool)> visibility_;
};

// A delegate over recording fakes of every hook and part, with its own
// scratch folders; what each hook and part was handed is kept for the tests.
struct Harness {
    // Shared rather than owned by the harness alone, because the hooks, the parts and the
    // recording status item each keep a copy of the pointer. Tests clear the vector in place and
    // never replace it, so those copies go on writing to the list the test reads.
    std::shared_ptr<Calls> calls = std::make_shared<Calls>();
    // Declared before main because members are built in declaration order and the executor's
    // constructor is given this pool.
    WorkerPool workers{2, "app-tests"};
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>(workers);
    std::filesystem::path home;
    std::filesystem::path support;
    std::filesystem::path config;
    // Starts from the absent set, and the constructor fills in the recording hooks. A test that
    // wants the delegate's own behaviour sets a hook back to nullptr, and one that wants another
    // fake assigns it; either has to happen before make() passes the hooks on.
    AppHooks hooks = AppHooks::absent();
    // Read when the flush runs, not when make() is called, so a test can choose the outcome up to
    // the moment of the quit. flushTimeout stays empty until a flush has been asked for, then
    // holds the timeout the delegate passed.
    DictationHistoryService::FlushResult flushResult = DictationHistoryService::FlushResult::written;
    std::optional<double> flushTimeout;
    // What the controller made at launch works through.
    DictationDependencies dependencies{};
    // This choice and the two answers below are read through the harness pointer each time their
    // hook runs. They may be changed after make(), but launchChoice has to be set before the
    // launch asks for it.
    AssistantLaunchChoice launchChoice = AssistantLaunchChoice::normal;
    bool readingAllows = true;
    TerminateReply meetingReply = TerminateReply::now;

    // What the delegate handed out.
    std::shared_ptr<DictationController> controller;
    std::function<void(const DictationStatus&)> onUpdate;
    std::function<void()> folderChanged;
    std::function<void()> historyChanged;
    std::function<void(const std::string&)> historyFailed;
    std::function<bool()> isDictating;
    std::function<void(int, bool)> sessionChanged;
    std::function<void(int)> activated;
    // Borrowed: the delegate owns the item through the unique_ptr that makeStatusItem returns. The
    // pointer is set during launch, stays null when trayItem is on, and must not be used once the
    // delegate has been destroyed. The same holds for tray in the opposite case.
    RecordingStatusItem* statusItem = nullptr;
    // What the delegate's own dictation switch works through.
    DictationParts dictationParts{};
    // The real tray icon instead of the recording one.
    bool trayItem = false;
    TrayStatusItem* tray = nullptr;
    // A weak view of the token given out by observeAppActivation. It expires when the last owner
    // lets the token go, so the quit tests can tell whether the delegate still holds its observer
    // without keeping that observer alive themselves.
    std::weak_ptr<void> activationToken;
    // The meeting side made at launch; empty: none.
    std::function<MeetingAppState(std::function<void()>)> makeMeetings;

    // Builds the scratch folders and the recording hooks. Hooks that just record hold the shared
    // call list; those that also keep a callback or read an answer capture this. The harness must
    // therefore stay at one address and outlive the delegate, which the tests get by declaring it
    // first: locals are destroyed in reverse order.
    explicit Harness(const std::string& name) {
        home = apptests::AppDisplay::shared().freshHome(name).at("HOME");
        support = home / "support";
        config = home / "config";
        std::filesystem::create_directories(support);
        // Each hook gets its own copy of this closure, and with it a share of the call list.
        const auto record = [calls = calls](std::string name) { calls->push_back(std::move(name)); };
        hooks.applyAppearance = [record] { record("applyAppearance"); };
        hooks.setOverlayOpacity = [record](double) { record("setOverlayOpacity"); };
        hooks.reloadCorrectionsIfChanged = [record] { record("reloadCorrectionsIfChanged"); };
        hooks.historyChanged = [record] { record("historyChanged"); };
        hooks.showHistoryProblem = [record](const std::string&) { record("showHistoryProblem"); };
        hooks.startReadings = [record] { record("startReadings"); };
        hooks.resumePendingForgetsOnce = [record] { record("resumePendingForgetsOnce"); };
        hooks.loadLanguages = [record] { record("loadLanguages"); };
        // The dictating question is kept so that a test can ask it as the main menu would, during
        // a dictation or after the delegate is gone.
        hooks.installMainMenu = [this, record](bool, std::function<bool()> dictating) {
            record("installMainMenu");
            isDictating = std::move(dictating);
        };
        hooks.observeSessionChanges = [this, record](std::function<void(int, bool)> onChange) {
            record("observeSessionChanges");
            sessionChanged = std::move(onChange);
            // No tokens are given back, so the tests follow the release of observers through the
            // activation hook alone.
            return std::vector<ObserverToken>{};
        };
        hooks.dictationSessionChanged = [record](int, bool) { record("dictationSessionChanged"); };
        hooks.observeAppActivation = [this, record](std::function<void(int)> onActivation) {
            record("observeAppActivation");
            activated = std::move(onActivation);
            // The number inside is never read; the tests look at nothing but the token's lifetime.
            // The local pointer ends with this call, which leaves the returned token as the owner
            // and the harness with a weak reference.
            auto token = std::make_shared<int>(1);
            activationToken = token;
            return ObserverToken(token);
        };
        // The process id becomes part of the recorded name, so a test can tell which application
        // was handled: pid 4242 is recorded as "enableAccessibility:4242".
        hooks.enableAccessibility = [record](int pid) { record("enableAccessibility:" + std::to_string(pid)); };
        hooks.setUpMeetings = [record] { record("setUpMeetings"); };
        hooks.resumeSetupAssistantWork = [record](bool enabled) {
            record(std::string("resumeSetupAssistantWork:") + (enabled ? "true" : "false"));
        };
        hooks.setupAssistantLaunch = [this, record](bool) {
            record("setupAssistantLaunch");
            return launchChoice;
        };
        hooks.showSetupAssistant = [record](bool verify) {
            record(std::string("showSetupAssistant:") + (verify ? "verify" : "assistant"));
        };
        hooks.openMainWindowAtLaunch = [record] { record("openMainWindowAtLaunch"); };
        hooks.showSettings = [record] { record("showSettings"); };
        hooks.updateSettings = [record] { record("updateSettings"); };
        hooks.enable = [record] { record("enable"); };
        hooks.startUpdates = [record] { record("startUpdates"); };
        hooks.readingShouldTerminate = [this, record] {
            record("readingShouldTerminate");
            return readingAllows;
        };
        hooks.readingQuitCancelled = [record] { record("readingQuitCancelled"); };
        hooks.meetingShouldTerminate = [this, record] {
            record("meetingShouldTerminate");
            return meetingReply;
        };
        hooks.reopenOnceExited = [record] { record("reopenOnceExited"); };
        hooks.stopNaturalVoiceHelpers = [record] { record("stopNaturalVoiceHelpers"); };
        hooks.stopHotkeyMonitor = [record] { record("stopHotkeyMonitor"); };
        hooks.hideOverlay = [record] { record("hideOverlay"); };
        hooks.receiveStatus = [record](const DictationStatus&) { record("receiveStatus"); };
    }

    // The order matters. Queued tasks run first, while what they refer to still exists; then the
    // controller is dropped; the second drain runs whatever its release queued. The worker pool
    // stops last because the executor was built on it.
    ~Harness() {
        main->runUntilIdle();
        controller.reset();
        main->runUntilIdle();
        workers.shutdown();
    }

    // Replaces the whole defaults file with these values; nothing is merged with an earlier call.
    // The stream is a temporary that closes at the end of its statement, so the file is complete
    // before anything reads it. Call it before make(), which builds the UserDefaults over this
    // folder.
    void storeDefaults(const nlohmann::json& values) const {
        std::filesystem::create_directories(config);
        std::ofstream(config / "defaults.json") << values.dump();
    }

    // Builds a delegate from the harness as it stands now. It can be called again on the same
    // harness; the call list then goes on growing, while the controller, status item and saved
    // callbacks are replaced by those of the delegate launched last.
    std::shared_ptr<AurenAppDelegate> make() {
        const auto record = [calls = calls](std::string name) { calls->push_back(std::move(name)); };
        AppHistory history;
        history.setHandlers = [this, record](std::function<void()> onChange,
                                             std::function<void(const std::string&)> onFailure) {
            record("history.setHandlers");
            historyChanged = std::move(onChange);
            historyFailed = std::move(onFailure);
        };
        history.start = [record] { record("history.start"); };
        history.stop = [record] { record("history.stop"); };
        // Stores the timeout and answers at once with the chosen result, so a failed or timed out
        // flush can be tested without real waiting.
        history.flush = [this, record](double timeout) {
            record("history.flush");
            flushTimeout = timeout;
            return flushResult;
        };
        AppParts parts{
            .env = testsupport::testEnv(),
            .main = main,
            .defaults = UserDefaults(config, testsupport::testEnv()),
            .supportFolder = support,
            .makeController =
                [this, record](ControllerRequest request) {
                    record("makeController");
                    EXPECT_EQ(request.startupTimeout, 120);
                    onUpdate = request.onUpdate;
                    // A real controller, not a fake. It is built while the launch runs, so the
                    // dependencies are read at that point; a test may still fill them in between
                    // make() and applicationDidFinishLaunching.
                    controller = DictationController::make(DictationControllerSetup{
                        .executor = main,
                        .locale = request.locale,
                        .startupTimeout = request.startupTimeout,
                        .onUpdate = request.onUpdate,
                        .dependencies = dependencies,
                    });
                    return controller;
                },
            .history = std::move(history),
            .makeStatusItem =
                [this, record]() -> std::unique_ptr<StatusItem> {
                    record("makeStatusItem");
                    // The real tray icon is needed where a test reads Qt actions, tooltips or the
                    // recording mark. It writes no "showMenu" to the call list, so expected lists
                    // differ between the two kinds of item.
                    if (trayItem) {
                        auto made = std::make_unique<TrayStatusItem>();
                        tray = made.get();
                        return made;
                    }
                    auto item = std::make_unique<RecordingStatusItem>(calls);
                    statusItem = item.get();
                    return item;
                },
            .watchFolder =
                [this, record](const std::filesystem::path& folder, std::function<void()> onChange) -> ObserverToken {
                    record("watchFolder");
                    // The delegate has to watch the support folder itself, the one that holds
                    // corrections.json and words.json in these tests.
                    EXPECT_EQ(folder, support);
                    folderChanged = std::move(onChange);
                    return std::make_shared<int>(0);
                },
            .refreshPeopleNames = [record] { record("refreshPeopleNames"); },
            .peopleNames = [] { return std::vector<std::string>{"Ada Lovelace"}; },
            .offMain = [record](std::function<void()> work) {
                record("offMain");
                work();
            },
            .exitLoop = [record] { record("exitLoop"); },
            .dictation = dictationParts,
            .makeMeetings = makeMeetings,
        };
        return AurenAppDelegate::make(std::move(parts), hooks);
    }

    // The calls without the once-per-process start of the pending forgets.
    Calls callsWithoutPendingForgets() const {
        Calls seen;
        for (const auto& call : *calls) {
            if (call != "offMain" && call != "resumePendingForgetsOnce") seen.push_back(call);
        }
        return seen;
    }
};

// Compares the whole launch as one sequence, so an added, dropped or moved step fails the test.
TEST(AurenAppDelegateLaunch, RunsTheStepsInOrder) {
    Harness harness("launch-order");
    const auto delegate = harness.make();
    delegate->applicationDidFinishLaunching();

    // Dictation is off in this harness, so the launch ends by showing the settings and "enable"
    // does not appear. "updateSettings" is expected twice: once right after the menu is first
    // shown, and once after "showSettings". A new launch step belongs in this list at the position
    // where it runs.
    const Calls launch{"applyAppearance", "makeController", "setOverlayOpacity", "refreshPeopleNames", "watchFolder",
                       "reloadCorrectionsIfChanged", "history.setHandlers", "history.start", "startReadings",
                       "makeStatusItem", "showMenu", "updateSettings", "installMainMenu", "observeSessionChanges",
                       "observeAppActivation", "setUpMeetings", "resumeSetupAssistantWork:false",
                       "setupAssistantLaunch", "showSettings", "updateSettings", "startUpdates"};
    // Checked before the executor is drained, which proves that these steps run inside the launch
    // call itself and not in a later task.
    EXPECT_EQ(harness.callsWithoutPendingForgets(), launch);
    // The languages load in a task of the main executor, after the launch.
    harness.main->runUntilIdle();
    Calls afterTasks = launch;
    afterTasks.push_back("loadLanguages");
    EXPECT_EQ(harness.callsWithoutPendingForgets(), afterTasks);
    EXPECT_EQ(harness.statusItem->statusLine(), AurenAppDelegate::disabledMessage);
    EXPECT_EQ(harness.controller->locale, "en-CA");
    EXPECT_EQ(harness.isDictating(), false);
}

// Launches two delegates in one process. The bound is at most one, not exactly one, because an
// earlier test in the same process may already have used up the single start; the count here is
// then zero.
TEST(AurenAppDelegateLaunch, StartsThePendingForgetsOncePerProcess) {
    Harness harness("pending-forgets");
    harness.make()->applicationDidFinishLaunching();
    harness.make()->applicationDidFinishLaunching();
    EXPECT_LE(std::count(harness.calls->begin(), harness.calls->end(), "resumePendingForgetsOnce"), 1);
}

// Pairs each answer of the setup assistant with dictation stored on and off. The assistant and
// verify answers show their window in both settings. The other two open the main window when
// dictation is on and the settings when it is off. "enable" comes after the window, and just where
// dictation was stored as on.
TEST(AurenAppDelegateLaunch, ShowsWhatTheSetupAssistantAnswers) {
    struct Case {
        AssistantLaunchChoice choice;
        bool dictationEnabled;
        Calls shown;
    };
    const Case cases[] = {
        {AssistantLaunchChoice::assistant, false, {"showSetupAssistant:assistant"}},
        {AssistantLaunchChoice::assistant, true, {"showSetupAssistant:assistant", "enable"}},
        {AssistantLaunchChoice::verify, false, {"showSetupAssistant:verify"}},
        {AssistantLaunchChoice::verify, true, {"showSetupAssistant:verify", "enable"}},
        {AssistantLaunchChoice::markDone, true, {"openMainWindowAtLaunch", "enable"}},
        {AssistantLaunchChoice::normal, true, {"openMainWindowAtLaunch", "enable"}},
        {AssistantLaunchChoice::markDone, false, {"showSettings", "updateSettings"}},
        {AssistantLaunchChoice::normal, false, {"showSettings", "updateSettings"}},
    };
    for (const Case& item : cases) {
        Harness harness("assistant");
        harness.launchChoice = item.choice;
        harness.storeDefaults({{"dictationEnabled", item.dictationEnabled}});
        harness.make()->applicationDidFinishLaunching();
        const Calls& calls = *harness.calls;
        const auto asked = std::find(calls.begin(), calls.end(), "setupAssistantLaunch");
        ASSERT_NE(asked, calls.end());
        // Cuts out what lies between the question and the final "startUpdates". For the normal
        // answer with dictation on, the list ends in setupAssistantLaunch, openMainWindowAtLaunch,
        // enable, startUpdates, and the middle two remain to be compared.
        Calls shown(asked + 1, calls.end() - 1);
        EXPECT_EQ(shown, item.shown) << static_cast<int>(item.choice) << " " << item.dictationEnabled;
        EXPECT_EQ(calls.back(), "startUpdates");
        EXPECT_NE(std::find(calls.begin(), calls.end(),
                            std::string("resumeSetupAssistantWork:") + (item.dictationEnabled ? "true" : "false")),
                  calls.end());
    }
}

// Covers stored values that are absent, usable, out of range and of the wrong type. An opacity of
// 0.1 is raised to 0.3 and 4 is lowered to 1.0, while the text "dim" gives the default 0.85. An
// unknown shortcut name and the number 7 both fall back to rightOption, so damaged settings never
// stop the launch in these cases.
TEST(AurenAppDelegateLaunch, ReadsTheStoredShortcutAndOpacity) {
    struct Case {
        nlohmann::json stored;
        HotkeyChoice shortcut;
        double opacity;
    };
    const Case cases[] = {
        {nlohmann::json::object(), HotkeyChoice::rightOption, 0.85},
        {{{"shortcut", "rightOption"}, {"previewOpacity", 0.5}}, HotkeyChoice::rightOption, 0.5},
        {{{"shortcut", "controlOptionSpace"}, {"previewOpacity", 0.1}}, HotkeyChoice::controlOptionSpace, 0.3},
        {{{"shortcut", "other"}, {"previewOpacity", 4}}, HotkeyChoice::rightOption, 1.0},
        {{{"shortcut", 7}, {"previewOpacity", "dim"}}, HotkeyChoice::rightOption, 0.85},
    };
    for (const Case& item : cases) {
        Harness harness("shortcut");
        harness.storeDefaults(item.stored);
        const auto delegate = harness.make();
        delegate->applicationDidFinishLaunching();
        EXPECT_EQ(delegate->shortcut, item.shortcut) << item.stored.dump();
        EXPECT_DOUBLE_EQ(delegate->overlayOpacity, item.opacity) << item.stored.dump();
    }
}

// A corrections file that cannot be parsed must not be replaced by an empty list, as that would
// destroy entries the user could still repair. The launch therefore goes on with no corrections,
// marks them as not writable and says so in the status line.
TEST(AurenAppDelegateLaunch, ACorruptCorrectionsFileTurnsCorrectionsOffAndStaysAsItIs) {
    Harness harness("corrupt-corrections");
    // The text breaks off inside the first entry, so it is not valid JSON as a whole even though
    // it begins like a real file.
    const std::string damaged = "{\"entries\": [ {\"heard\": 3";
    std::ofstream(harness.support / "corrections.json") << damaged;

    const auto delegate = harness.make();
    delegate->applicationDidFinishLaunching();

    EXPECT_FALSE(delegate->correctionsWritable);
    EXPECT_TRUE(delegate->corrections.entries().empty());
    EXPECT_EQ(harness.statusItem->statusLine(),
              "Could not read corrections.json; corrections are off until it is fixed or removed.");
    // Compares the full text, so even a rewrite that merely reformatted the file would fail here.
    EXPECT_EQ(apptests::readAll(harness.support / "corrections.json"), damaged);
    // Dictation stays usable: the controller is there.
    EXPECT_NE(delegate->controller(), nullptr);
}

// Two launches, one over a damaged file and one over no file. The block around the first ends its
// delegate and harness before the second pair is made.
TEST(AurenAppDelegateLaunch, LearnedCorrectionsAreRefusedForAnUnreadableFileAndOtherwiseTakenIntoUse) {
    {
        Harness harness("corrupt-corrections-learning");
        const std::string damaged = "{\"entries\": [ {\"heard\": 3";
        std::ofstream(harness.support / "corrections.json") << damaged;
        const auto delegate = harness.make();
        delegate->applicationDidFinishLaunching();
        // The refusal shows in two ways: the call returns false, and the status line changes from
        // the launch's wording to one that asks for a repair and a relaunch.
        EXPECT_FALSE(delegate->learning->add(Correction{.heard = "cube control", .meant = "kubectl"}, std::nullopt));
        EXPECT_EQ(harness.statusItem->statusLine(),
                  "Could not read corrections.json; fix or remove it, then relaunch Murmel.");
        EXPECT_EQ(apptests::readAll(harness.support / "corrections.json"), damaged);
    }
    Harness harness("learning");
    const auto delegate = harness.make();
    delegate->applicationDidFinishLaunching();
    // The first text is what was meant and the second what was heard. The shared word "run" drops
    // out, so from "run kubectl" and "run cube control" the learned pair is "cube control" to
    // "kubectl". The meant side then has to reach the running controller's contextual strings
    // without a relaunch.
    ASSERT_TRUE(delegate->learning->learn("run kubectl", "run cube control", std::nullopt));
    EXPECT_EQ(delegate->corrections.entries(),
              (std::vector<Correction>{Correction{.heard = "cube control", .meant = "kubectl"}}));
    const auto& strings = harness.controller->contextualStrings;
    EXPECT_NE(std::find(strings.begin(), strings.end(), "kubectl"), strings.end());
}

// The controller's frame tap passes a dictation id with each frame, and the delegate may write a
// frame just when that id matches the one in historyAudio. The test puts a writer there by hand,
// so no real dictation has to run.
TEST(AurenAppDelegateLaunch, OnlyTheDictationsOwnFramesReachItsHistoryAudio) {
    Harness harness("history-audio");
    const auto delegate = harness.make();
    delegate->applicationDidFinishLaunching();
    const UUID id = UUID::random();
    DictationHistoryStore store(harness.support / "History", testsupport::testEnv());
    const auto writer = std::make_shared<DictationAudioWriter>(store, id, testsupport::testEnv());
    delegate->historyAudio.emplace(id, writer);
    // 1600 samples at 16000 per second make 0.1 seconds. The three frames under the dictation's
    // own id add up to 0.3 seconds. If the two under other ids were written too, the result would
    // be 0.5, well outside the tolerance of 0.05.
    const PCMFrame tenth(std::vector<float>(1600, 0.25F), 16000, 1, 0);
    for (int i = 0; i < 3; ++i) harness.controller->frameTap(id, tenth);
    for (int i = 0; i < 2; ++i) harness.controller->frameTap(UUID::random(), tenth);
    const std::optional<DictationHistoryStore::FinishedAudio> finished = writer->finish();
    ASSERT_TRUE(finished);
    EXPECT_NEAR(finished->seconds, 0.3, 0.05);
}

// Follows three sources to the controller. A word's text and the meant side of a correction end up
// in the contextual strings, while a person's name from the peopleNames part ends up in the seam
// terms. Both files are written before the launch that reads them.
TEST(AurenAppDelegateLaunch, ReadableCorrectionsAndWordsReachTheRecognizer) {
    Harness harness("vocabulary");
    std::ofstream(harness.support / "corrections.json")
        << R"({"entries":[{"heard":"cube control","meant":"kubectl"}]})";
    std::ofstream(harness.support / "words.json")
        << R"({"schemaVersion":1,"entries":[{"text":"Murmel","addedAt":"2026-01-02T03:04:05Z","source":"user"}]})";
    const auto delegate = harness.make();
    delegate->applicationDidFinishLaunching();

    EXPECT_TRUE(delegate->correctionsWritable);
    EXPECT_EQ(delegate->corrections.entries().size(), 1U);
    // The ordinary message shows that a readable file raised no corrections warning, since such a
    // warning would have taken its place.
    EXPECT_EQ(delegate->message, AurenAppDelegate::disabledMessage);
    const auto& strings = harness.controller->contextualStrings;
    EXPECT_NE(std::find(strings.begin(), strings.end(), "Murmel"), strings.end());
    EXPECT_NE(std::find(strings.begin(), strings.end(), "kubectl"), strings.end());
    const auto seams = harness.controller->seamTerms();
    EXPECT_NE(std::find(seams.begin(), seams.end(), "Ada Lovelace"), seams.end());
}

// The notification may do no work itself: the call list must not grow until the executor is
// drained. With dictation off, the second activation adds nothing, so the last record still names
// the first process.
TEST(AurenAppDelegateLaunch, AnActivatedApplicationIsHandledAfterTheNotification) {
    Harness harness("activation");
    const auto delegate = harness.make();
    delegate->applicationDidFinishLaunching();
    harness.main->runUntilIdle();
    delegate->enabled = true;
    const std::size_t before = harness.calls->size();

    harness.activated(4242);
    EXPECT_EQ(harness.calls->size(), before);
    harness.main->runUntilIdle();
    EXPECT_EQ(harness.calls->back(), "enableAccessibility:4242");
    // No dictation is running here, so a change of application does not count as a moved target.
    EXPECT_FALSE(delegate->targetMoved);

    delegate->enabled = false;
    harness.activated(4243);
    harness.main->runUntilIdle();
    EXPECT_EQ(harness.calls->back(), "enableAccessibility:4242");
}

// Holds a dictation in its starting phase, moves to another application and checks that the result
// can no longer be inserted in the old place.
TEST(AurenAppDelegateLaunch, AnotherApplicationActivatedDuringADictationBlocksInsertion) {
    Harness harness("activation-busy");
    // The speech factory waits on this promise, which keeps the dictation busy for as long as the
    // test needs. The wait must happen off the test's thread, because that same thread releases it
    // further down. If an assertion leaves the test early, the promise is destroyed before the
    // harness, and that also wakes the waiting thread.
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    harness.dependencies.permission = [] { return std::string("authorized"); };
    harness.dependencies.makeSpeech = [released](const DictationSpeechRequest&) -> std::shared_ptr<DictationSpeech> {
        released.wait();
        // Throwing ends the start after the release, so the dictation finishes without a
        // recognizer and the delegate stops being busy.
        throw std::runtime_error("No recognizer in this test.");
    };
    const auto delegate = harness.make();
    delegate->applicationDidFinishLaunching();
    harness.main->runUntilIdle();
    ASSERT_TRUE(harness.controller->begin());
    harness.main->runUntilIdle();
    ASSERT_TRUE(delegate->isBusy());
    EXPECT_TRUE(harness.isDictating());
    // Set by hand, because no real field had the focus. Process 42 differs from the 7 activated
    // next, which is what makes it a move.
    delegate->target = DictationDestination::field(InsertionTarget{.pid = 42});

    harness.activated(7);
    // The target is still there right after the notification; it is cleared by the task that the
    // next drain runs.
    ASSERT_TRUE(delegate->target.has_value()) << "handled inside the notification";
    EXPECT_EQ(delegate->target->pid(), 42);
    harness.main->runUntilIdle();
    EXPECT_FALSE(delegate->target.has_value());
    EXPECT_TRUE(delegate->targetMoved);
    EXPECT_EQ(delegate->insertionBlockReason, "The active application changed; use Copy Result.");
    // Dictation is off: the application's fields are left alone.
    EXPECT_EQ(std::count(harness.calls->begin(), harness.calls->end(), "enableAccessibility:7"), 0);

    release.set_value();
    // The failure arises on another thread and comes back through the main executor. Each poll
    // therefore drains the executor before it asks again; waiting without draining would never see
    // the end.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        harness.main->runUntilIdle();
        return !delegate->isBusy();
    }));
}

// One item of the tray's menu as the user sees it: its text ("" for a
// separator), whether it can be chosen, its key equivalent.
struct ShownItem {
    std::string title;
    bool enabled = true;
    std::string shortcut;
    bool operator==(const ShownItem&) const = default;
};

// Lets GoogleTest print an item in readable form when two menus differ. It sits in the type's own
// namespace, where argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& out, const ShownItem& item) {
    return out << "{" << item.title << (item.enabled ? "" : ", disabled") << ", " << item.shortcut << "}";
}

// Reads the Qt actions instead of the StatusMenuItem list, so it also covers how the tray turns
// items into actions. Separators become one fixed value, whatever text or state Qt gives them.
// Action text is taken raw, so an ampersand in a meeting's name appears doubled. PortableText
// keeps shortcut names the same on each platform and in each language.
std::vector<ShownItem> shownItems(const QMenu& menu) {
    std::vector<ShownItem> items;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            items.push_back({"", false, ""});
            continue;
        }
        items.push_back({action->text().toStdString(), action->isEnabled(),
                         action->shortcut().toString(QKeySequence::PortableText).toStdString()});
    }
    return items;
}

// Sets a dictation state, rebuilds the menu and compares it item by item, then triggers the items
// to see that each one reaches its own hook.
TEST(AurenAppDelegateMenu, ShowsWhatTheDictationStateAllows) {
    // Qt widgets need a QApplication before the first of them is created, so this comes ahead of
    // the tray check and the menu.
    apptests::testApplication();
    ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable()) << "the fixture's tray host is not there";
    const ShownItem open{"Open Murmel", true, "Ctrl+0"};
    const ShownItem separator{"", false, ""};
    const ShownItem quit{"Quit Murmel", true, ""};
    const ShownItem cancel{"Cancel Dictation", true, ""};
    const ShownItem copy{"Copy Result", true, ""};
    const ShownItem original{"Copy Original (As Heard)", true, ""};
    const ShownItem turnOn{"Turn On Dictation", true, ""};
    const ShownItem turnOff{"Turn Off Dictation", true, ""};
    const auto line = [](const char* text) { return ShownItem{text, false, ""}; };
    // One state and the menu it must give. busy and kept are answered through hooks, and the rest
    // is written into the switch state. The first text of kept is the result and the second the
    // original; an empty text means that its copy item is not offered.
    struct Case {
        const char* name;
        std::function<void(DictationSwitchState&)> set;
        bool busy;
        std::pair<std::string, std::string> kept;
        std::vector<ShownItem> items;
    };
    // The rows hold the menu's rules. The switch item is absent while dictation is being enabled,
    // and Cancel Dictation needs a busy dictation. When dictation is on, idle and not installing,
    // the message leaves the menu, so "Ready" and "Copied" show in the tooltip alone.
    const Case cases[] = {
        {"off", [](DictationSwitchState& s) { s.message = "Disabled \u2014 Right Alt is available to other apps"; },
         false, {}, {line("Disabled \u2014 Right Alt is available to other apps"), turnOn, open, separator, quit}},
        {"enabling",
         [](DictationSwitchState& s) {
             s.enabling = true;
             s.message = "Checking local speech assets\u2026";
         },
         false, {}, {line("Checking local speech assets\u2026"), open, separator, quit}},
        {"installing",
         [](DictationSwitchState& s) {
             s.enabled = true;
             s.installingAssets = true;
             s.message = "Installing";
         },
         false, {}, {line("Installing"), turnOff, open, separator, quit}},
        {"ready",
         [](DictationSwitchState& s) {
             s.enabled = true;
             s.message = "Ready \u2014 hold Right Alt; wait for Listening";
         },
         false, {}, {turnOff, open, separator, quit}},
        {"dictating",
         [](DictationSwitchState& s) {
             s.enabled = true;
             s.message = "Listening";
         },
         true, {}, {line("Listening"), turnOff, cancel, open, separator, quit}},
        {"kept result",
         [](DictationSwitchState& s) {
             s.enabled = true;
             s.message = "Copied";
         },
         false, {"Kubectl apply.", "cube control apply"}, {turnOff, copy, original, open, separator, quit}},
        {"kept result without an original",
         [](DictationSwitchState& s) {
             s.enabled = true;
             s.message = "Copied";
         },
         false, {"Kubectl apply.", ""}, {turnOff, copy, open, separator, quit}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        Harness harness("menu");
        harness.trayItem = true;
        bool busy = item.busy;
        // Both hooks read the row through references and are installed before make(). The busy row
        // thus needs no real dictation, and the values are still there when the delegate asks
        // during this pass of the loop.
        harness.hooks.dictation.fixPipelineBusy = [&busy] { return busy; };
        harness.hooks.dictation.keptResult = [&item] { return item.kept; };
        for (const char* name : {"cancelDictation", "copyResult", "copyOriginal", "openMainWindow"}) {
            const std::string called = name;
            auto hook = [calls = harness.calls, called] { calls->push_back(called); };
            if (called == "cancelDictation") harness.hooks.dictation.cancelDictation = hook;
            if (called == "copyResult") harness.hooks.dictation.copyResult = hook;
            if (called == "copyOriginal") harness.hooks.dictation.copyOriginal = hook;
            if (called == "openMainWindow") harness.hooks.dictation.openMainWindow = hook;
        }
        const auto delegate = harness.make();
        delegate->applicationDidFinishLaunching();
        harness.main->runUntilIdle();
        // Writing to the state does not redraw anything, so rebuildMenu has to follow. The list is
        // cleared in between to leave out what the launch recorded.
        item.set(delegate->dictationState());
        harness.calls->clear();

        delegate->rebuildMenu();
        ASSERT_NE(harness.tray, nullptr);
        EXPECT_EQ(shownItems(*harness.tray->menu()), item.items);
        EXPECT_EQ(harness.tray->icon()->toolTip().toStdString(), "Murmel \u2014 " + delegate->message);
        // The rebuild also refreshes the settings window. There is no "showMenu" here because the
        // real tray icon does not write to the call list.
        EXPECT_EQ(*harness.calls, Calls{"updateSettings"});

        // Each chosen item reaches its action once.
        harness.calls->clear();
        Calls expected;
        for (QAction* action : harness.tray->menu()->actions()) {
            const std::string title = action->text().toStdString();
            // The switch has a test of its own.
            if (action->isSeparator() || !action->isEnabled() || title == "Quit Murmel" ||
                title.starts_with("Turn ")) {
                continue;
            }
            action->trigger();
            // The expected calls are collected in menu order while the items are triggered. The
            // comparison after the loop therefore catches an item that runs nothing, runs twice or
            // reaches another item's hook.
            if (title == "Cancel Dictation") expected.push_back("cancelDictation");
            if (title == "Copy Result") expected.push_back("copyResult");
            if (title == "Copy Original (As Heard)") expected.push_back("copyOriginal");
            if (title == "Open Murmel") expected.push_back("openMainWindow");
        }
        EXPECT_EQ(*harness.calls, expected);
    }
}

// The menu's switch does what the Settings switch does: on while off, off
// while on; the rebuilt menu offers the other.
TEST(AurenAppDelegateMenu, TheDictationSwitchTurnsDictationOnAndOff) {
    apptests::testApplication();
    ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable()) << "the fixture's tray host is not there";
    Harness harness("menu-switch");
    harness.trayItem = true;
    const auto delegate = harness.make();
    delegate->applicationDidFinishLaunching();
    harness.main->runUntilIdle();
    // Finds an item by its exact text, triggers it and drains the executor. It returns straight
    // after that and does not go on through the loop, since the trigger may have rebuilt the menu
    // and its actions. False means that the item was not offered.
    const auto choose = [&](const std::string& title) {
        for (QAction* action : harness.tray->menu()->actions()) {
            if (action->text().toStdString() == title) {
                action->trigger();
                harness.main->runUntilIdle();
                return true;
            }
        }
        return false;
    };

    harness.calls->clear();
    ASSERT_TRUE(choose("Turn On Dictation"));
    EXPECT_EQ(std::count(harness.calls->begin(), harness.calls->end(), "enable"), 1);

    // The enable hook is a fake that just records, so choosing the item did not change the state.
    // The test switches it on by hand and rebuilds the menu to get the other item.
    delegate->dictationState().enabled = true;
    delegate->rebuildMenu();
    ASSERT_TRUE(choose("Turn Off Dictation"));
    EXPECT_FALSE(delegate->dictationState().enabled);
    std::vector<std::string> titles;
    for (const QAction* action : harness.tray->menu()->actions()) titles.push_back(action->text().toStdString());
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Turn On Dictation"), titles.end());
}

// Runs the delegate's own dictation switch from launch through pause and resume to quit, and
// counts how often the hotkey watch starts and stops.
TEST(AurenAppDelegateDictation, ALaunchWithDictationOnSwitchesItOnAndSleepPausesIt) {
    Harness harness("dictation-on");
    // Taking these three recording hooks away lets the delegate's own code run in their place,
    // over the fakes in dictationParts.
    harness.hooks.enable = nullptr;
    harness.hooks.loadLanguages = nullptr;
    harness.hooks.dictationSessionChanged = nullptr;
    const auto speech = std::make_shared<apptests::FakeSpeech>();
    const auto watches = std::make_shared<apptests::FakeWatches>();
    harness.dictationParts = DictationParts{
        .speech = speech->service(speech),
        .microphonePermission = [] { return std::string("authorized"); },
        .accessibilityTrusted = [] { return true; },
        .requestMicrophone = [] { return true; },
        .makeHotkeyWatch = [watches](HotkeyChoice, std::function<void(HotkeyAction)>) -> std::unique_ptr<HotkeyWatch> {
            return std::make_unique<apptests::FakeHotkeyWatch>(watches);
        },
        .frontmostProcess = [] { return std::optional<int>(); },
        .environment = {{"LANG", "fr_CA.UTF-8"}},
    };
    // Has to be stored before make(), as it is what makes the launch switch dictation on.
    harness.storeDefaults({{"dictationEnabled", true}});
    const auto delegate = harness.make();
    delegate->applicationDidFinishLaunching();
    // Read before the executor is drained: enabling has begun but is not complete, so the status
    // is still the starting one. The polling below then waits for the steps that finish it.
    EXPECT_EQ(delegate->mainStatus().title, "Starting\u2026");
    ASSERT_TRUE(testsupport::waitUntil([&] {
        harness.main->runUntilIdle();
        return delegate->enabled;
    }));
    EXPECT_EQ(delegate->message, "Ready \u2014 hold Right Alt; wait for Listening");
    EXPECT_EQ(delegate->mainStatus(), (MainStatus{MainStatus::State::ready, "Dictation ready", delegate->message}));
    // The environment names fr_CA.UTF-8, and the controller ends up with the locale fr-CA.
    EXPECT_EQ(harness.controller->locale, "fr-CA") << "the derived language once the lists came";
    EXPECT_EQ(harness.statusItem->statusLine(), "") << "on and idle: no status line";

    // A true flag pauses and a false one resumes. The pause takes effect inside the call, while
    // the resume goes through the whole start again and has to be waited for.
    harness.sessionChanged(0, true);
    EXPECT_FALSE(delegate->enabled);
    EXPECT_EQ(harness.statusItem->statusLine(), "Paused \u2014 dictation resumes when you return");
    harness.sessionChanged(0, false);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        harness.main->runUntilIdle();
        return delegate->enabled;
    }));
    // One start came from the launch and one from the resume. The pause made the first stop, so
    // the quit must add the second for the two counts to match.
    EXPECT_EQ(watches->started, 2);

    // The quit stops the watch.
    delegate->quit();
    EXPECT_EQ(watches->stopped, 2);
}

// The quit: whether it goes on and what the tear-down does.
struct QuitCase {
    const char* name;
    bool readingAllows;
    TerminateReply meetingReply;
    bool reopenAfterQuit;
    TerminateReply expected;
    // Used for refused and waiting quits. The rows that quit at once leave it empty, because their
    // list is put together from the tear-down instead.
    Calls calls;
};

// The reading side is asked first, and its refusal ends the matter before the meeting side hears
// of it. If the meeting side cancels after the reading side agreed, the reading side is told
// through readingQuitCancelled. A cancelled quit also forgets a wish to reopen, so a later
// ordinary quit does not relaunch the app.
TEST(AurenAppDelegateQuit, AsksTheReadingAndMeetingSidesThenTearsDownInOrder) {
    // The history stops before it is flushed, and leaving the loop comes last, after the flush and
    // the hotkey and overlay clean-up. With a reopen wanted, that request goes ahead of all of
    // these.
    const Calls tearDown{"stopNaturalVoiceHelpers", "history.stop", "history.flush", "stopHotkeyMonitor",
                         "hideOverlay", "exitLoop"};
    Calls reopening{"reopenOnceExited"};
    reopening.insert(reopening.end(), tearDown.begin(), tearDown.end());
    const QuitCase cases[] = {
        {"reading refuses", false, TerminateReply::now, true, TerminateReply::cancel, {"readingShouldTerminate"}},
        {"meeting cancels", true, TerminateReply::cancel, true, TerminateReply::cancel,
         {"readingShouldTerminate", "meetingShouldTerminate", "readingQuitCancelled"}},
        {"meeting waits", true, TerminateReply::later, false, TerminateReply::later,
         {"readingShouldTerminate", "meetingShouldTerminate"}},
        {"now", true, TerminateReply::now, false, TerminateReply::now, {}},
        {"now with a reopen", true, TerminateReply::now, true, TerminateReply::now, {}},
    };
    for (const QuitCase& item : cases) {
        Harness harness("quit");
        harness.readingAllows = item.readingAllows;
        harness.meetingReply = item.meetingReply;
        const auto delegate = harness.make();
        delegate->applicationDidFinishLaunching();
        harness.main->runUntilIdle();
        delegate->reopenAfterQuit = item.reopenAfterQuit;
        harness.calls->clear();

        EXPECT_EQ(delegate->applicationShouldTerminate(), item.expected) << item.name;
        if (item.expected == TerminateReply::now) {
            // The first question gave the answer; the real quit now goes through the menu item.
            // The list is cleared so that the questions and the tear-down of this second run are
            // compared from its beginning.
            harness.calls->clear();
            harness.statusItem->chooseQuit();
            Calls expected{"readingShouldTerminate", "meetingShouldTerminate"};
            const Calls& rest = item.reopenAfterQuit ? reopening : tearDown;
            expected.insert(expected.end(), rest.begin(), rest.end());
            EXPECT_EQ(*harness.calls, expected) << item.name;
            EXPECT_EQ(harness.flushTimeout, 5.0) << item.name;
            // A finished quit has released the activation observer. The refused and waiting cases
            // below check the opposite, since the app goes on running there.
            EXPECT_TRUE(harness.activationToken.expired()) << item.name << ": the observers stay";
        } else {
            EXPECT_EQ(*harness.calls, item.calls) << item.name;
            if (item.expected == TerminateReply::cancel) {
                EXPECT_FALSE(delegate->reopenAfterQuit) << item.name;
            }
            EXPECT_FALSE(harness.activationToken.expired()) << item.name;
        }
    }
}

// With a "later" answer the quit stays open until replyToTerminate is called. A no adds no further
// call, so the count stays at the two questions, and the next quit asks afresh. A yes carries the
// tear-down through to "exitLoop".
TEST(AurenAppDelegateQuit, ALaterAnswerQuitsOnlyWhenConfirmed) {
    Harness harness("quit-later");
    harness.meetingReply = TerminateReply::later;
    const auto delegate = harness.make();
    delegate->applicationDidFinishLaunching();
    harness.calls->clear();

    delegate->quit();
    EXPECT_EQ(*harness.calls, (Calls{"readingShouldTerminate", "meetingShouldTerminate"}));
    delegate->replyToTerminate(false);
    EXPECT_EQ(harness.calls->size(), 2U);

    delegate->quit();
    delegate->replyToTerminate(true);
    EXPECT_EQ(harness.calls->back(), "exitLoop");
}

// Neither a failed nor a timed out flush may keep the app from quitting. Each leaves one error
// line in the log, and a written flush leaves none.
TEST(AurenAppDelegateQuit, UnfinishedHistoryWritesAreLoggedAndTheQuitGoesOn) {
    struct Case {
        DictationHistoryService::FlushResult result;
        std::optional<std::string> logged;
    };
    const Case cases[] = {
        {DictationHistoryService::FlushResult::written, std::nullopt},
        {DictationHistoryService::FlushResult::failed, "Quitting after a history write failed"},
        {DictationHistoryService::FlushResult::timedOut, "Quit before the history's last change was written"},
    };
    for (const Case& item : cases) {
        Harness harness("flush");
        harness.flushResult = item.result;
        const auto delegate = harness.make();
        delegate->applicationDidFinishLaunching();
        // Begins after the launch, so log lines from the launch are not counted.
        LogCapture capture;
        delegate->quit();
        EXPECT_EQ(harness.flushTimeout, 5.0);
        EXPECT_EQ(harness.calls->back(), "exitLoop");
        const auto lines = capture.messages("app");
        if (item.logged) {
            ASSERT_EQ(lines.size(), 1U);
            EXPECT_EQ(lines.front(), *item.logged);
            EXPECT_EQ(capture.lines().front().level, LogLevel::error);
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
}

// Fires the saved callbacks after the delegate has been destroyed. They must hold it weakly: a
// strong reference would keep it alive past the reset, and a plain pointer would dangle. Questions
// get a neutral answer, false or an empty list, and notifications record nothing.
TEST(AurenAppDelegateLifetime, HandedOutClosuresDoNothingOnceItIsGone) {
    Harness harness("closures");
    auto delegate = harness.make();
    delegate->applicationDidFinishLaunching();
    harness.main->runUntilIdle();
    RecordingStatusItem* const item = harness.statusItem;
    (void)item;
    delegate.reset();
    harness.calls->clear();

    harness.onUpdate(DictationStatus{});
    harness.folderChanged();
    harness.historyChanged();
    harness.historyFailed("This dictation could not be saved in History.");
    harness.sessionChanged(0, true);
    harness.activated(99);
    // An activation is handled in a later task, so the executor is drained before the list is
    // checked; otherwise a late call would go unseen.
    harness.main->runUntilIdle();
    EXPECT_FALSE(harness.isDictating());
    // The harness still owns the controller, so its links back to the delegate can be tried as
    // well. Without a delegate the names come back empty and the frame below is dropped.
    EXPECT_TRUE(harness.controller->seamTerms().empty());
    harness.controller->frameTap(UUID::random(), PCMFrame(std::vector<float>(160, 0.5F), 16000, 1, 0));
    // The streamed front() is evaluated when the check fails, and at that point the list has at
    // least one entry.
    EXPECT_TRUE(harness.calls->empty()) << harness.calls->front();
}

// The counterpart of the test above: the same kind of closure has to have an effect while the
// delegate lives. Without it, closures that never did anything would pass the other test.
TEST(AurenAppDelegateLifetime, ClosuresReachTheDelegateWhileItLives) {
    Harness harness("closures-alive");
    const auto delegate = harness.make();
    delegate->applicationDidFinishLaunching();
    harness.main->runUntilIdle();
    harness.calls->clear();

    harness.onUpdate(DictationStatus{});
    harness.folderChanged();
    harness.historyChanged();
    harness.sessionChanged(1, false);
    EXPECT_EQ(*harness.calls, (Calls{"receiveStatus", "reloadCorrectionsIfChanged", "historyChanged",
                                     "dictationSessionChanged"}));
}

}  // namespace AurenAppDelegateTests
}  // namespace auren

namespace auren {
namespace AurenAppDelegateTests {

// Shared by the fake recording and the tests, because a recording command acts just when its
// meeting id matches the followed meeting.
const std::string meetingID = "3A4B5C6D-7E8F-4A1B-9C2D-3E4F5A6B7C8D";

// The followed meeting as a test sets it, with the controls' calls counted.
class FakeRecording final : public MeetingRecording {
public:
    const MeetingState& state() const override { return state_; }
    bool stopRequested() const override { return stopRequested_; }
    bool stoppedWhileStarting() const override { return false; }
    // Counts the stop and marks it as asked but leaves the state alone. This gives the moment
    // between the request and the recorder's answer, in which the controls must already be
    // disabled.
    void confirmStop() override {
        ++stops;
        stopRequested_ = true;
    }
    void pause() override { ++pauses; }
    void resume() override { ++resumes; }

    // Puts the meeting in an active phase with fixed figures that the menu tests expect as text.
    // 725 seconds read as 0:12:05, 300000000 bytes as 0.3 GB and 120400000000 as 120.4 GB. Of the
    // two warnings, the menu is expected to show the one about disk space. An earlier stop request
    // is kept; set() is what clears it.
    void record(RecorderPhase phase, double elapsed = 725) {
        RecorderStatus status;
        status.sessionID = meetingID;
        status.name = "Q&A sync";
        status.phase = phase;
        status.elapsedSeconds = elapsed;
        status.bytesWritten = 300000000;
        status.freeBytes = 120400000000;
        status.microphoneName = "USB Microphone";
        status.tracks = {TrackStatus{"mic", TranscriptionState::behind}};
        status.warnings = {RecorderWarning{RecorderWarningCode::echoRisk, "Echo.", {}},
                           RecorderWarning{RecorderWarningCode::diskLow, "Free disk space is low.", {}}};
        state_ = MeetingState{MeetingState::Active{meetingID, status}};
    }
    // Takes the state by value, so a test may pass the fake's own state() back in just to clear
    // the stop request.
    void set(MeetingState state) {
        state_ = std::move(state);
        stopRequested_ = false;
    }

    int stops = 0;
    int pauses = 0;
    int resumes = 0;

private:
    MeetingState state_{};
    bool stopRequested_ = false;
};

// A launched delegate on the real tray icon, following a fake recording.
struct MeetingHarness {
    // Declared first and so destroyed last, after the delegate, because the hooks and the meeting
    // factory point into it.
    Harness harness{"meeting-menu"};
    std::shared_ptr<FakeRecording> recording = std::make_shared<FakeRecording>();
    // The delegate's callback for a changed meeting. The fake does not report changes on its own,
    // so a test alters the recording and then calls this to have the menu redrawn.
    std::function<void()> changed;
    std::shared_ptr<AurenAppDelegate> delegate;

    MeetingHarness() {
        apptests::testApplication();
        recording->record(RecorderPhase::recording);
        harness.trayItem = true;
        // Has to be set before make(), which copies it into the parts. The meeting side gets no
        // controller here; the fake recording supplies its state and takes its commands.
        harness.makeMeetings = [this](std::function<void()> onChange) {
            changed = std::move(onChange);
            return MeetingAppState{.controller = nullptr, .recording = recording, .notice = std::nullopt};
        };
        delegate = harness.make();
        delegate->applicationDidFinishLaunching();
        harness.main->runUntilIdle();
        // The speaker models were found installed: the stop question
        // promises speaker labels.
        delegate->meetings().speakerModels = "verified";
    }
    // Closes open questions while the delegate and the recording still exist, before the members
    // are destroyed. A box left over would also be counted by the next test that looks at the
    // alerts.
    ~MeetingHarness() { closeAlerts(); }

    QMenu& menu() const { return *harness.tray->menu(); }
    // Looks for the text as Qt holds it, so indentation and doubled ampersands have to be given.
    // Returns null when the item is not shown. Look the action up again after a change, since a
    // rebuild may have replaced it.
    QAction* action(const std::string& title) const {
        for (QAction* action : menu().actions()) {
            if (action->text().toStdString() == title) return action;
        }
        return nullptr;
    }
    // Searches every widget of the application, which finds boxes with and without a parent
    // window. Hidden boxes are skipped, because a box that was answered can exist for a while
    // until Qt deletes it.
    static std::vector<QMessageBox*> alerts() {
        std::vector<QMessageBox*> found;
        for (QWidget* widget : QApplication::allWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) found.push_back(box);
        }
        return found;
    }
    static void click(QMessageBox& box, const char* title) {
        for (QAbstractButton* button : box.buttons()) {
            if (button->text().toStdString() == title) return button->click();
        }
        ADD_FAILURE() << "no button " << title;
    }
    // reject() answers a box as if it had been dismissed. Deletions asked for with deleteLater
    // normally wait for the event loop, so they are carried out here by sending those events
    // directly.
    static void closeAlerts() {
        for (QMessageBox* box : alerts()) box->reject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// Quit while a meeting records in a recorder child, asked in the app's own
// box: Cancel keeps the app and its recording and clears the reopen; Keep
// Recording then quits without stopping it.
TEST(AurenAppDelegateQuit, TheRecordingQuestionCancelsOrQuitsThroughTheDelegatesOneReply) {
    apptests::testApplication();
    Harness harness("quit-recording");
    const auto recording = std::make_shared<FakeRecording>();
    recording->record(RecorderPhase::recording);
    harness.makeMeetings = [recording](std::function<void()>) {
        return MeetingAppState{.controller = nullptr, .recording = recording, .notice = std::nullopt};
    };
    // The quit parts must be in the hooks before the delegate exists, so they reach it through
    // this shared slot, which is filled after make(). The slot holds a weak pointer: a strong one
    // would make a cycle, with the delegate owning hooks that own the delegate.
    const auto app = std::make_shared<std::weak_ptr<AurenAppDelegate>>();
    MeetingQuit::install(harness.hooks, MeetingQuitParts{
                                            .main = harness.main,
                                            .timer = std::make_shared<ManualTimer>(),
                                            .state = [app]() -> MeetingAppState* {
                                                const auto self = app->lock();
                                                return self ? &self->meetings() : nullptr;
                                            },
                                            .ask = MeetingQuit::liveAsk(),
                                            .replyToTerminate =
                                                [app](bool yes) {
                                                    if (const auto self = app->lock()) self->replyToTerminate(yes);
                                                },
                                        });
    const auto delegate = harness.make();
    *app = delegate;
    delegate->applicationDidFinishLaunching();
    harness.main->runUntilIdle();
    // Waits, with Qt events running, until exactly one box is open, then checks its text and
    // presses the button. Two open boxes leave the pointer null, so a question asked twice fails
    // here. The second wait makes sure that the box is gone before the test goes on.
    const auto answer = [](const char* button) {
        QMessageBox* box = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            const std::vector<QMessageBox*> shown = MeetingHarness::alerts();
            box = shown.size() == 1 ? shown.front() : nullptr;
            return box != nullptr;
        }));
        if (box == nullptr) return;
        EXPECT_EQ(box->text().toStdString(), "A meeting is recording.");
        MeetingHarness::click(*box, button);
        EXPECT_TRUE(QTest::qWaitFor([] { return MeetingHarness::alerts().empty(); }));
    };

    delegate->reopenAfterQuit = true;
    harness.calls->clear();
    delegate->quit();
    delegate->quit();  // a second request while the question is open asks nothing more
    answer("Cancel");
    harness.main->runUntilIdle();
    // "meetingShouldTerminate" is not in the list because the installed quit question has taken
    // the place of the recording hook.
    EXPECT_EQ(*harness.calls, (Calls{"readingShouldTerminate", "readingQuitCancelled"}))
        << "asked once, the reading side told, no tear-down";
    EXPECT_FALSE(delegate->reopenAfterQuit);
    EXPECT_EQ(recording->stops, 0);

    harness.calls->clear();
    delegate->quit();
    answer("Keep Recording");
    harness.main->runUntilIdle();
    ASSERT_FALSE(harness.calls->empty());
    EXPECT_EQ(harness.calls->back(), "exitLoop");
    EXPECT_EQ(recording->stops, 0) << "the recorder child goes on";
}

// Two em spaces, which set the detail lines below the meeting's title. They belong to the action's
// text in the Qt menu; menuTitles() gives the line without them.
const std::string indent = "\u2003\u2003";

// Takes the fake through each phase and compares the meeting's part of the menu, the tooltip and
// the recording mark. Qt reads a single ampersand in an action's text as a mnemonic, so "Q&A" is
// expected as "Q&&A" in the menu but unchanged in the tooltip.
TEST(AurenAppDelegateMeetings, TheTrayMenuShowsTheRecordingAndItsControls) {
    MeetingHarness meeting;
    ASSERT_NE(meeting.harness.tray, nullptr);
    const ShownItem separator{"", false, ""};
    const auto line = [](std::string text) { return ShownItem{std::move(text), false, ""}; };
    const std::vector<ShownItem> recordingLines = {
        line("\u25CF Recording \u2014 Q&&A sync"),
        line(indent + "0:12:05 \u00B7 0.3 GB used \u00B7 120.4 GB free"),
        line(indent + "Transcription: behind \u2014 will finish after stop"),
        line(indent + "\u26A0 Free disk space is low."),
    };
    // Puts the controls after the lines and ends with the separator that divides the meeting from
    // the dictation items. With no controls, as for saving, the separator follows the lines
    // directly.
    const auto with = [&](std::vector<ShownItem> lines, std::vector<ShownItem> controls) {
        lines.insert(lines.end(), controls.begin(), controls.end());
        lines.push_back(separator);
        return lines;
    };
    struct Case {
        const char* name;
        std::function<void(FakeRecording&)> set;
        std::vector<ShownItem> meetingItems;
        std::string toolTip;
        bool mark;
    };
    // In the four active phases the lines stay and the controls change: sleeping disables pausing,
    // stopping disables both controls. The mark is on in these phases and off for starting, saving
    // and failed. A failed meeting has its own menu line, but the tooltip goes back to the
    // dictation's message.
    const std::vector<Case> cases = {
        {"recording", [](FakeRecording& r) { r.record(RecorderPhase::recording); },
         with(recordingLines, {{"Pause Recording", true, ""}, {"Stop and Save\u2026", true, ""}}),
         "Murmel \u2014 \u25CF Recording \u2014 Q&A sync, 0:12:05 \u26A0", true},
        {"paused", [](FakeRecording& r) { r.record(RecorderPhase::paused); },
         with({line("\u23F8 Paused \u2014 Q&&A sync"), recordingLines[1], recordingLines[2], recordingLines[3]},
              {{"Resume Recording", true, ""}, {"Stop and Save\u2026", true, ""}}),
         "Murmel \u2014 \u23F8 Paused \u2014 Q&A sync, 0:12:05 \u26A0", true},
        {"sleeping", [](FakeRecording& r) { r.record(RecorderPhase::sleeping); },
         with({line("\u25CC Paused while the computer sleeps \u2014 Q&&A sync"), recordingLines[1],
               recordingLines[2], recordingLines[3]},
              {{"Pause Recording", false, ""}, {"Stop and Save\u2026", true, ""}}),
         "Murmel \u2014 \u25CC Paused while the computer sleeps \u2014 Q&A sync, 0:12:05 \u26A0", true},
        {"stopping", [](FakeRecording& r) { r.record(RecorderPhase::stopping); },
         with({line("Stopping \u2014 Q&&A sync\u2026"), recordingLines[1], recordingLines[2], recordingLines[3]},
              {{"Pause Recording", false, ""}, {"Stop and Save\u2026", false, ""}}),
         "Murmel \u2014 Stopping \u2014 Q&A sync\u2026, 0:12:05 \u26A0", true},
        {"starting", [](FakeRecording& r) { r.set(MeetingState{MeetingState::Starting{meetingID, {}, 77}}); },
         with({line("\u25CC Starting \u2014 Meeting")}, {{"Stop Recording", true, ""}}),
         "Murmel \u2014 \u25CC Starting \u2014 Meeting", false},
        {"saving", [](FakeRecording& r) { r.set(MeetingState{MeetingState::Finishing{meetingID, std::nullopt}}); },
         with({line("Saving meeting\u2026")}, {}), "Murmel \u2014 Saving meeting\u2026", false},
        {"failed", [](FakeRecording& r) { r.set(MeetingState{MeetingState::Failed{meetingID, "The recorder failed."}}); },
         with({line("The recorder failed.")}, {}), "Murmel \u2014 " + meeting.delegate->message, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.set(*meeting.recording);
        meeting.changed();
        QCoreApplication::processEvents();
        std::vector<ShownItem> shown = shownItems(meeting.menu());
        // Checked before the resize, because resizing a shorter list upwards would fill it with
        // default items. The cut leaves the meeting's part; the dictation items after it are
        // compared in other tests.
        ASSERT_GE(shown.size(), c.meetingItems.size());
        shown.resize(c.meetingItems.size());
        EXPECT_EQ(shown, c.meetingItems);
        EXPECT_EQ(meeting.harness.tray->icon()->toolTip().toStdString(), c.toolTip);
        EXPECT_EQ(meeting.harness.tray->recordingMark(), c.mark);
    }

    // Idle: no meeting items at all.
    meeting.recording->set(MeetingState{MeetingState::Idle{}});
    meeting.changed();
    EXPECT_EQ(meeting.harness.tray->menuTitles().front(), "Disabled \u2014 open Settings\u2026 to get started");
    EXPECT_FALSE(meeting.harness.tray->recordingMark());
    // A notice shows on its own, above the dictation's line.
    meeting.delegate->meetings().notice = "Saved Q&A sync (0:12:05).";
    meeting.changed();
    EXPECT_EQ(meeting.harness.tray->menuTitles(),
              (std::vector<std::string>{"Saved Q&A sync (0:12:05).", "", "Disabled \u2014 open Settings\u2026 to get started",
                                        "Turn On Dictation", "Open Murmel", "", "Quit Murmel"}));
}

// Pausing needs a recording meeting and resuming a paused one. The check has to be made when the
// command arrives, not when the menu was drawn.
TEST(AurenAppDelegateMeetings, PauseAndResumeRunOnlyWhenOffered) {
    MeetingHarness meeting;
    meeting.action("Pause Recording")->trigger();
    EXPECT_EQ(meeting.recording->pauses, 1);

    // An item chosen after its control went out of date does nothing.
    meeting.recording->record(RecorderPhase::sleeping);
    // The fake is already sleeping but changed() was not called, so the menu still shows the old
    // control. Neither command may reach the recording: pauses stays at 1 and resumes at 0.
    meeting.delegate->meetingSide().pauseMeetingRecording();
    meeting.delegate->meetingSide().resumeMeetingRecording();
    meeting.recording->record(RecorderPhase::paused);
    meeting.changed();
    meeting.delegate->meetingSide().pauseMeetingRecording();
    EXPECT_EQ(meeting.recording->pauses, 1);
    EXPECT_EQ(meeting.recording->resumes, 0);
    meeting.action("Resume Recording")->trigger();
    EXPECT_EQ(meeting.recording->resumes, 1);
}

// A meeting's recorder is handed the word list's vocabulary of its
// languages: the meeting side set up at launch takes the word list's hook.
TEST(AurenAppDelegateMeetings, ANewRecorderHearsTheWordListOfItsLanguages) {
    Harness harness("meeting-vocabulary");
    const auto recording = std::make_shared<FakeRecording>();
    // An empty function in a shared pointer. The delegate is expected to fill it during launch,
    // and the test keeps its own share so that it can call what was put there.
    const auto vocabulary =
        std::make_shared<std::function<std::vector<std::string>(const std::vector<std::string>& locales)>>();
    harness.makeMeetings = [recording, vocabulary](std::function<void()>) {
        MeetingAppState made{.controller = nullptr, .recording = recording, .notice = std::nullopt};
        made.vocabulary = vocabulary;
        return made;
    };
    harness.hooks.words.meetingVocabulary = [](const std::vector<std::string>& locales) {
        std::vector<std::string> terms{"Quillmark"};
        for (const std::string& locale : locales) terms.push_back("for " + locale);
        return terms;
    };
    const auto delegate = harness.make();
    delegate->applicationDidFinishLaunching();
    harness.main->runUntilIdle();
    // Calling an empty std::function throws, so the test stops here if the launch did not connect
    // the hook.
    ASSERT_TRUE(*vocabulary);
    // The locales arrive unchanged and in order: "fr-FR" and "en-US" give the fixed term followed
    // by one term for each of them.
    EXPECT_EQ((*vocabulary)({"fr-FR", "en-US"}), (std::vector<std::string>{"Quillmark", "for fr-FR", "for en-US"}));
}

// Goes through both answers to the stop question, then stops a meeting that is still starting,
// where nothing is asked because there is no recording to keep yet.
TEST(AurenAppDelegateMeetings, StopAsksAndOnlyStopAndSaveStops) {
    MeetingHarness meeting;
    meeting.action("Stop and Save\u2026")->trigger();
    // The box is already up when trigger() returns, without any wait. The question must therefore
    // be opened without blocking; a box run with its own nested loop would hold the test inside
    // trigger().
    std::vector<QMessageBox*> shown = MeetingHarness::alerts();
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_EQ(shown[0]->text().toStdString(), "Stop and save \u201CQ&A sync\u201D?");
    EXPECT_EQ(shown[0]->informativeText().toStdString(), MeetingRecordingCommands::stopMessage);
    EXPECT_EQ(shown[0]->windowModality(), Qt::ApplicationModal);
    const QList<QAbstractButton*> buttons = shown[0]->buttons();
    ASSERT_EQ(buttons.size(), 2);
    // Accepting comes first in the list and is named by its action, so the text on the button says
    // what will happen.
    EXPECT_EQ(shown[0]->buttonRole(buttons[0]), QMessageBox::AcceptRole);
    EXPECT_EQ(buttons[0]->text().toStdString(), "Stop and Save");
    MeetingHarness::click(*shown[0], "Keep Recording");
    EXPECT_EQ(meeting.recording->stops, 0);
    EXPECT_TRUE(MeetingHarness::alerts().empty());

    meeting.action("Stop and Save\u2026")->trigger();
    shown = MeetingHarness::alerts();
    ASSERT_EQ(shown.size(), 1U);
    MeetingHarness::click(*shown[0], "Stop and Save");
    EXPECT_EQ(meeting.recording->stops, 1);
    // The stop asked is shown at once: the control is disabled.
    QCoreApplication::processEvents();
    ASSERT_NE(meeting.action("Stop and Save\u2026"), nullptr);
    // The state is still recording at this point, as the fake changes no phase on a stop. The
    // control is disabled by the stop request alone, which keeps a second stop from being chosen
    // while the first is on its way.
    EXPECT_FALSE(meeting.action("Stop and Save\u2026")->isEnabled());

    // A starting meeting is stopped without a question.
    meeting.recording->set(MeetingState{MeetingState::Starting{meetingID, {}, std::nullopt}});
    meeting.changed();
    meeting.action("Stop Recording")->trigger();
    EXPECT_TRUE(MeetingHarness::alerts().empty());
    EXPECT_EQ(meeting.recording->stops, 2);
}

// A question belongs to the window it was asked from and blocks that window alone. If the window
// is already taken by a dialog, the question opens without a parent and blocks the whole
// application.
TEST(AurenAppDelegateMeetings, TheStopQuestionGoesOnAFreeWindowElseOnItsOwn) {
    MeetingHarness meeting;
    QWidget window;
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(meeting.delegate->meetingSide().performMeetingRecordingCommand(MeetingRecordingCommand::stop, meetingID, &window));
    std::vector<QMessageBox*> shown = MeetingHarness::alerts();
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_EQ(shown[0]->parentWidget(), &window);
    EXPECT_EQ(shown[0]->windowModality(), Qt::WindowModal);

    // The window shows a dialog already: the next question is the app's own.
    ASSERT_TRUE(meeting.delegate->meetingSide().performMeetingRecordingCommand(MeetingRecordingCommand::stop, meetingID, &window));
    shown = MeetingHarness::alerts();
    ASSERT_EQ(shown.size(), 2U);
    // The order of the alerts is not fixed, so the second question is found by its lack of a
    // parent.
    const auto own = std::find_if(shown.begin(), shown.end(), [](QMessageBox* box) { return !box->parentWidget(); });
    ASSERT_NE(own, shown.end());
    EXPECT_EQ((*own)->windowModality(), Qt::ApplicationModal);
    // Both answered yes: one stop, the second finds the stop already asked.
    for (QMessageBox* box : shown) MeetingHarness::click(*box, "Stop and Save");
    EXPECT_EQ(meeting.recording->stops, 1);

    // A command for an earlier meeting does nothing.
    meeting.recording->record(RecorderPhase::recording);
    // record() keeps the stop request from the two boxes, so the same state is set again to clear
    // it. The command below is then refused for its meeting id and not for a stop already asked.
    meeting.recording->set(meeting.recording->state());
    EXPECT_FALSE(meeting.delegate->meetingSide().performMeetingRecordingCommand(MeetingRecordingCommand::stop,
                                                                  "0E0E0E0E-0000-4000-8000-000000000000", &window));
    EXPECT_TRUE(MeetingHarness::alerts().empty());
}

// Recording the computer's audio is the default, and nothing but a stored Boolean false turns it
// off. The text "no" is not a Boolean and counts as unset. Each row overwrites the defaults file
// and reads it through a new UserDefaults.
TEST(AurenAppDelegateMeetings, TheComputersAudioIsRecordedUnlessTurnedOff) {
    Harness harness("record-system-audio");
    struct Case {
        const char* name;
        nlohmann::json stored;
        bool recorded;
    };
    const std::vector<Case> cases = {
        {"unset", nlohmann::json::object(), true},
        {"on", {{"meetingRecordSystemAudio", true}}, true},
        {"off", {{"meetingRecordSystemAudio", false}}, false},
        {"not a Boolean", {{"meetingRecordSystemAudio", "no"}}, true},
    };
    for (const Case& c : cases) {
        harness.storeDefaults(c.stored);
        EXPECT_EQ(MeetingAppState::recordSystemAudio(UserDefaults(harness.config, testsupport::testEnv())), c.recorded)
            << c.name;
    }
}

// An open menu must not have its items replaced under the pointer. As long as the same items are
// shown, their texts are updated in place; a change that needs other items waits until the menu
// closes.
TEST(AurenAppDelegateMeetings, AnOpenMenuIsRetitledInPlaceAndRebuiltOnceItCloses) {
    MeetingHarness meeting;
    // popup() returns at once, unlike exec(), so the test can change the meeting while the menu is
    // open.
    meeting.menu().popup(QPoint(20, 20));
    ASSERT_TRUE(meeting.menu().isVisible());

    // Time passes: the open lines get fresh texts.
    meeting.recording->record(RecorderPhase::recording, 726);
    meeting.changed();
    EXPECT_EQ(meeting.harness.tray->menuTitles()[1], "0:12:06 \u00B7 0.3 GB used \u00B7 120.4 GB free");
    EXPECT_EQ(meeting.action(indent + "0:12:06 \u00B7 0.3 GB used \u00B7 120.4 GB free") != nullptr, true);

    // Paused: other controls; the open menu stays as it is until it closes.
    meeting.recording->record(RecorderPhase::paused, 727);
    meeting.changed();
    EXPECT_NE(meeting.action("Pause Recording"), nullptr);
    EXPECT_EQ(meeting.action("Resume Recording"), nullptr);
    // Closing the menu releases the update that was held back. Events are processed before the new
    // controls are looked up.
    meeting.menu().hide();
    QCoreApplication::processEvents();
    EXPECT_EQ(meeting.action("Pause Recording"), nullptr);
    ASSERT_NE(meeting.action("Resume Recording"), nullptr);
    EXPECT_EQ(meeting.harness.tray->menuTitles()[0], "\u23F8 Paused \u2014 Q&A sync");
}

}  // namespace AurenAppDelegateTests
}  // namespace auren

namespace auren {
namespace AurenAppDelegateTests {

// The header is worked out from the current state on each call, so no change callback is needed
// here. The followed meeting takes its name and phase from the recording; any other id takes them
// from its stored row and gets no controls, even while a meeting records.
TEST(AurenAppDelegateMeetings, TheLiveHeaderNamesThePhaseAndGivesControlsOnlyToTheFollowedMeeting) {
    MeetingHarness meeting;
    // A finished meeting with an id that the fake never uses. Its complete state is expected to
    // appear as the saved phase.
    SessionSummary row;
    row.id = "OTHER";
    row.name = "Design review";
    row.state = SessionState::complete;
    struct Case {
        const char* name;
        std::function<void(FakeRecording&)> set;
        std::string sessionID;
        std::optional<SessionSummary> row;
        LiveMeetingHeader header;
    };
    // The full set of controls for a running recording: stop and save, pause and marker.
    MeetingRecordingControls recording;
    recording.sessionID = meetingID;
    recording.stop = MeetingRecordingControls::Stop::stopAndSave;
    recording.stopEnabled = true;
    recording.pause = MeetingRecordingControls::Pause::pause;
    recording.pauseEnabled = true;
    recording.markerEnabled = true;
    // A starting meeting can merely be cancelled. Pause and marker are left at their defaults, so
    // the comparison also fails if the header offers either of them too early.
    MeetingRecordingControls starting;
    starting.sessionID = meetingID;
    starting.stop = MeetingRecordingControls::Stop::cancelStart;
    starting.stopEnabled = true;
    // The name depends on what the state carries. An active recording has a status with "Q&A
    // sync", shown with a single ampersand because this is not menu text. Starting and saving
    // carry no name in these rows, and the header falls back to "Meeting".
    const std::vector<Case> cases{
        {"the followed recording", [](FakeRecording& r) { r.record(RecorderPhase::recording); }, meetingID,
         std::nullopt, LiveMeetingHeader{"Q&A sync", LiveMeetingPhase::recording, "", recording}},
        {"its start", [](FakeRecording& r) { r.set(MeetingState{MeetingState::Starting{meetingID, {}, 77}}); },
         meetingID, std::nullopt, LiveMeetingHeader{"Meeting", LiveMeetingPhase::starting, "", starting}},
        {"its saving", [](FakeRecording& r) { r.set(MeetingState{MeetingState::Finishing{meetingID, std::nullopt}}); },
         meetingID, std::nullopt,
         LiveMeetingHeader{"Meeting", LiveMeetingPhase::saving, "Saving Meeting\u2026", MeetingRecordingControls::none()}},
        {"another meeting while one records", [](FakeRecording& r) { r.record(RecorderPhase::recording); }, "OTHER",
         row, LiveMeetingHeader{"Design review", LiveMeetingPhase::saved, "", MeetingRecordingControls::none()}},
    };
    for (const Case& c : cases) {
        c.set(*meeting.recording);
        EXPECT_EQ(meeting.delegate->meetingSide().liveMeetingHeader(c.sessionID, c.row), c.header) << c.name;
    }
}

}  // namespace AurenAppDelegateTests
}  // namespace auren

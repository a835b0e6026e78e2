/*
 * Runs dictation sessions through a real delegate and controller and checks what interrupts them:
 * an application switch, a cancel, a replaced program, sleep or a session switched away. A test
 * builds the harness, sets flags and hooks, then calls launch() and enable(); launch() builds the
 * delegate from those choices, so they come first. Key actions enter through a stored callback or
 * as key events on the test display, and reported statuses are collected and counted by phase.
 * Sleep and session changes come from a fake logind on a private bus. Queued main work runs when a
 * test drains it, hence the polling helpers.
 */
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenAppModel/Dictation/Control/DictationSessionNotifications.hpp"
#include "AurenDesktop/HoldToTalk/GlobalHotkeyMonitor.hpp"
#include "Dictation/Control/DictationSessionFixture.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/FakeLoginServices.hpp"
#include "Support/PrivateDBus.hpp"

namespace auren {
namespace DictationSessionDelegateTests {

using apptests::FakeTargets;
using apptests::HeldSpeech;

// The real hold-to-talk monitor as the switch runs it.
class MonitorWatch final : public HotkeyWatch {
public:
    explicit MonitorWatch(GlobalHotkeyMonitor::Request request) : monitor_(std::move(request)) {}
    void start() override { monitor_.start(); }
    void stop() noexcept override { monitor_.stop(); }
    // HotkeyWatch has a default for this call, which RecordedWatch below keeps; the real monitor
    // needs it passed on.
    void setSessionActive(bool active) override { monitor_.setSessionActive(active); }

private:
    GlobalHotkeyMonitor monitor_;
};

// A delegate over a controller with held speech, the fake speech service,
// the fake desktop and a key watch that hands the test its actions (or the
// real monitor on the fixture's display); no tray icon, no windows.
struct SessionDelegate {
    WorkerPool workers{2, "dictation-session-tests"};
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>(workers);
    std::filesystem::path home;
    HeldSpeech speech;
    std::shared_ptr<apptests::FakeSpeech> speechService = std::make_shared<apptests::FakeSpeech>();
    std::shared_ptr<FakeTargets> desktop = std::make_shared<FakeTargets>();
    std::shared_ptr<DictationController> controller;
    std::vector<DictationStatus> statuses;
    // A test adds its own hooks between construction and launch(), which hands them to the
    // delegate.
    AppHooks hooks = AppHooks::absent();
    std::function<void(int)> activated;
    // Set when a watch is made without `realMonitor`; with the real monitor it stays empty and
    // must not be called.
    std::function<void(HotkeyAction)> keyAction;
    // Both counts come from RecordedWatch, so they stay 0 when the real monitor is used.
    int watchesStarted = 0;
    int watchesStopped = 0;
    // Asked for anew through programReplaced, so a test can flip it in the middle of a run.
    bool replaced = false;
    // Read when the delegate asks for a watch, so it has to be set before launch().
    bool realMonitor = false;
    // The display's own targets, for the watched Control–Alt–Space.
    bool liveTargets = false;
    std::shared_ptr<AurenAppDelegate> delegate;

    explicit SessionDelegate(const std::string& name) {
        home = apptests::AppDisplay::shared().freshHome(name).at("HOME");
        std::filesystem::create_directories(home / "support");
        // Set up before: the launch shows no setup assistant.
        UserDefaults(home / "config", testsupport::testEnv()).set("setupAssistantDone", true);
        hooks.applyAppearance = [] {};
        hooks.showSettings = [] {};
        hooks.updateSettings = [] {};
        hooks.openMainWindowAtLaunch = [] {};
        // Statuses are kept in the order they arrive and not cleared, so count() covers the whole
        // run.
        hooks.receiveStatus = [this](const DictationStatus& status) { statuses.push_back(status); };
        // Keeps the delegate's callback so that a test can announce an activation itself. The
        // token holds only a dummy integer: dropping it does not clear `activated`.
        hooks.observeAppActivation = [this](std::function<void(int)> onActivation) {
            activated = std::move(onActivation);
            return ObserverToken(std::make_shared<int>(0));
        };
    }

    // A held recognizer start blocks its worker until open() is called, and cancelling the
    // controller does not release that wait. So the speech is let go first; otherwise `ended`
    // would stay behind `started`.
    ~SessionDelegate() {
        speech.open();
        if (controller) controller->cancel();
        // After one held press `started` is 1 and `ended` 0 until the worker wakes; with no press
        // both are 0 and the wait is over at once. The delegate and controller are released only
        // after that, with the executor drained in between.
        testsupport::waitUntil([&] {
            main->runUntilIdle();
            return speech.ended->load() == speech.started->load();
        });
        delegate.reset();
        main->runUntilIdle();
        controller.reset();
        main->runUntilIdle();
        workers.shutdown();
    }

    // Counts starts and stops in the harness instead of watching any key. It refers back to its
    // owner, so the delegate holding it must go before the counters do, as the destructor
    // arranges.
    class RecordedWatch final : public HotkeyWatch {
    public:
        explicit RecordedWatch(SessionDelegate& owner) : owner_(owner) {}
        void start() override { ++owner_.watchesStarted; }
        void stop() noexcept override { ++owner_.watchesStopped; }

    private:
        SessionDelegate& owner_;
    };

    // Builds the parts from the flags set so far, then makes and starts the delegate. The launch
    // work it queued has run on return, but a test still calls enable() before it presses a key.
    void launch() {
        DictationParts dictation = apptests::fakedDictationParts({
            .speech = speechService,
            .desktop = desktop,
            .lang = "en_CA.UTF-8",
            .makeWatch = [this](HotkeyChoice shortcut, std::function<void(HotkeyAction)> onAction)
                -> std::unique_ptr<HotkeyWatch> {
                // The real monitor gets the action callback itself, so presses have to come from
                // the display and no watch is counted.
                if (realMonitor) {
                    return std::make_unique<MonitorWatch>(GlobalHotkeyMonitor::Request{
                        .shortcut = shortcut,
                        .onAction = std::move(onAction),
                        .executor = main,
                        .env = testsupport::testEnv(),
                        .display = apptests::AppDisplay::shared().display});
                }
                // A later watch overwrites this, so the test speaks for the newest one.
                keyAction = std::move(onAction);
                return std::make_unique<RecordedWatch>(*this);
            },
            .programReplaced = [this] { return replaced; },
        });
        // Only the targets are swapped for live ones, with DISPLAY pointed at the test display
        // beforehand; the speech service and the permissions stay faked.
        if (liveTargets) {
            ::setenv("DISPLAY", apptests::AppDisplay::shared().display.c_str(), 1);
            dictation.targets =
                DictationTargets::live(testsupport::testEnv(), [] { return HotkeyChoice::controlOptionSpace; });
        }
        AppParts parts = apptests::quietDictationParts(home, main);
        // dependencies() copies `listens` into the recognizer factory when a controller is made,
        // so changing the flag later does not affect that controller.
        parts.makeController = apptests::controllersOver(main, &controller, [this] { return speech.dependencies(); });
        parts.dictation = std::move(dictation);
        delegate = AurenAppDelegate::make(std::move(parts), hooks);
        delegate->applicationDidFinishLaunching();
        main->runUntilIdle();
    }

    bool runUntil(const std::function<bool()>& condition) {
        return testsupport::waitUntil([&] {
            main->runUntilIdle();
            return condition();
        });
    }
    // `enabled` alone is not enough: the wait also lasts until no switch-on is still under way.
    bool enable() {
        delegate->enable();
        return runUntil([&] { return delegate->enabled && !delegate->dictationState().enabling; });
    }
    // Counts reports, not changes of phase: the same phase reported twice gives 2. An expected 1
    // therefore also rules out a repeated report.
    int count(DictationPhase phase) const {
        int found = 0;
        for (const DictationStatus& status : statuses) found += status.phase == phase ? 1 : 0;
        return found;
    }
};

TEST(DictationSessionDelegate, TheKeyStartsADictationThatAnApplicationSwitchCutsOff) {
    SessionDelegate app("session-switch");
    // The recognizer starts at once and hears nothing, so the dictation gets past preparing
    // without open() being called.
    app.speech.listens = true;
    app.launch();
    ASSERT_TRUE(app.enable());
    // With a field set, the capture returns it instead of throwing, which gives the session a
    // target to lose. Its process matches the fake frontmost one, 4242.
    app.desktop->fields->field = InsertionTarget{.pid = 4242, .window = 5};

    app.keyAction(HotkeyAction::began);
    // Checked without draining the executor: the press itself reports preparing.
    ASSERT_EQ(app.count(DictationPhase::preparing), 1);
    ASSERT_TRUE(app.runUntil([&] { return app.controller->status().phase == DictationPhase::listening; }));
    ASSERT_TRUE(app.delegate->target.has_value());
    EXPECT_FALSE(app.delegate->dictationSession().focusMovedSinceKeyDown());

    // Another application comes to the front, then the user comes back.
    app.desktop->front = ActiveApplication::Application{.pid = 7, .name = "Other"};
    app.activated(7);
    app.main->runUntilIdle();
    app.desktop->front = ActiveApplication::Application{.pid = 4242, .name = "Editor"};
    app.activated(4242);
    app.main->runUntilIdle();

    // Process 4242 is in front again, yet the target stays gone and the reason stays set: one
    // switch away counts for the rest of this dictation.
    EXPECT_FALSE(app.delegate->target.has_value());
    EXPECT_EQ(app.delegate->insertionBlockReason, "The active application changed; use Copy Result.");
    EXPECT_TRUE(app.delegate->dictationSession().focusMovedSinceKeyDown());

    // A second press while it still runs changes nothing; the release ends it.
    app.keyAction(HotkeyAction::began);
    EXPECT_EQ(app.count(DictationPhase::preparing), 1);
    EXPECT_EQ(app.delegate->insertionBlockReason, "The active application changed; use Copy Result.");
    app.keyAction(HotkeyAction::ended);
    EXPECT_EQ(app.count(DictationPhase::finalizing), 1);
    // Even with no words heard the controller reaches the result phase, and the target has not
    // come back by then.
    EXPECT_TRUE(app.runUntil([&] { return app.controller->status().phase == DictationPhase::result; }));
    EXPECT_FALSE(app.delegate->target.has_value());
}

TEST(DictationSessionDelegate, CancelDictationAndEscapeCancelTheControllerAndHideTheOverlay) {
    for (const bool escape : {true, false}) {
        // Each way of cancelling gets a fresh harness. `listens` stays false, so the recognizer's
        // start is held and the dictation cannot finish by itself before the cancel.
        SessionDelegate app("session-cancel");
        int hidden = 0;
        app.hooks.hideOverlay = [&hidden] { ++hidden; };
        app.launch();
        ASSERT_TRUE(app.enable());
        app.keyAction(HotkeyAction::began);
        ASSERT_TRUE(app.delegate->isBusy());
        // Launching, enabling or the press may already have hidden the overlay; from here the
        // count belongs to the cancel alone.
        hidden = 0;

        if (escape) {
            app.keyAction(HotkeyAction::cancelled);
        } else {
            // What the menu's "Cancel Dictation" runs.
            app.delegate->dictationSession().cancelDictation();
        }

        // Nothing is drained between the cancel and these checks, so both ways must take effect
        // before they return.
        EXPECT_EQ(app.delegate->insertionBlockReason, "Cancelled") << escape;
        EXPECT_FALSE(app.delegate->target.has_value()) << escape;
        EXPECT_EQ(app.controller->status().phase, DictationPhase::idle) << escape;
        EXPECT_FALSE(app.delegate->isBusy()) << escape;
        EXPECT_EQ(hidden, 1) << escape;
    }
}

TEST(DictationSessionDelegate, AReplacedProgramSwitchesDictationOffForTheRun) {
    SessionDelegate app("session-replaced");
    app.launch();
    ASSERT_TRUE(app.enable());
    ASSERT_EQ(app.watchesStarted, 1);

    // Flipped after dictation is on, so the key press is what discovers it.
    app.replaced = true;
    app.keyAction(HotkeyAction::began);

    EXPECT_EQ(app.count(DictationPhase::preparing), 0);
    EXPECT_FALSE(app.delegate->enabled);
    EXPECT_EQ(app.watchesStopped, 1);
    EXPECT_EQ(app.delegate->message, DictationKeyHandling::replacedMessage);
    // Not saved: the next run dictates again.
    EXPECT_NE(UserDefaults(app.home / "config", testsupport::testEnv()).boolean("dictationEnabled"), false);

    // Switching on again is refused the same way.
    app.delegate->message = "something else";
    // The message was overwritten just before, so finding the replaced message again shows that
    // this call set it. The start count staying at 1 shows that no second watch was started.
    app.delegate->enable();
    app.main->runUntilIdle();
    EXPECT_FALSE(app.delegate->enabled);
    EXPECT_FALSE(app.delegate->dictationState().enabling);
    EXPECT_EQ(app.watchesStarted, 1);
    EXPECT_EQ(app.delegate->message, DictationKeyHandling::replacedMessage);
}

TEST(DictationSessionNotifications, HearsSleepAndTheSessionSwitchedAwayFromLogind) {
    testsupport::PrivateDBus bus;
    testsupport::FakeLoginServices logind(bus);
    WorkerPool workers(2, "session-notifications");
    const auto main = std::make_shared<ManualExecutor>(workers);
    using Interruption = DictationSessionPolicy::Interruption;
    std::vector<std::pair<Interruption, bool>> heard;
    // The observer reports for as long as its token is held; here a single token covers both sleep
    // and session changes.
    std::vector<std::shared_ptr<void>> tokens = DictationSessionNotifications::observe(
        SystemBusConnector::at(bus.address()), main,
        [&heard](Interruption interruption, bool starts) { heard.emplace_back(interruption, starts); });
    ASSERT_EQ(tokens.size(), 1U);
    // Each signal is awaited before the next is sent, which fixes the order of `heard`. Extra
    // entries also satisfy this wait; the comparison with the full list catches them.
    const auto waitFor = [&](std::size_t count) {
        return testsupport::waitUntil([&] {
            main->runUntilIdle();
            return heard.size() >= count;
        });
    };

    logind.emitPrepareForSleep(true);
    ASSERT_TRUE(waitFor(1));
    logind.emitPrepareForSleep(false);
    ASSERT_TRUE(waitFor(2));
    logind.setActive(false);
    ASSERT_TRUE(waitFor(3));
    logind.setLockedHint(true);  // another property of the session: nothing
    logind.setActive(false);     // the same value again: nothing
    // A report wrongly caused by the two calls above would sit ahead of this one in `heard` and
    // break the comparison.
    logind.setActive(true);
    ASSERT_TRUE(waitFor(4));
    // The flag tells whether an interruption starts, so it is the reverse of the session's active
    // state: setActive(false) gives true.
    const std::vector<std::pair<Interruption, bool>> expected{{Interruption::sleep, true},
                                                             {Interruption::sleep, false},
                                                             {Interruption::inactiveSession, true},
                                                             {Interruption::inactiveSession, false}};
    EXPECT_EQ(heard, expected);

    // Once the tokens are dropped, nothing more arrives.
    tokens.clear();
    logind.emitPrepareForSleep(true);
    logind.setActive(false);
    logind.inhibitors();  // a round trip after the signals
    // Runs whatever had still been queued for the callback, so a late report would show in the
    // comparison.
    main->runUntilIdle();
    EXPECT_EQ(heard, expected);
    workers.shutdown();
}

TEST(DictationSessionNotifications, WithoutABusNothingIsHeard) {
    WorkerPool workers(1, "session-no-bus");
    const auto main = std::make_shared<ManualExecutor>(workers);
    int heard = 0;
    testsupport::TemporaryFolder folder;
    // The folder is new and holds no socket, so connecting fails; the result is an empty list, not
    // an exception.
    const std::vector<std::shared_ptr<void>> tokens = DictationSessionNotifications::observe(
        SystemBusConnector::at("unix:path=" + (folder / "no-bus").string()), main,
        [&heard](DictationSessionPolicy::Interruption, bool) { ++heard; });
    EXPECT_TRUE(tokens.empty());
    main->runUntilIdle();
    EXPECT_EQ(heard, 0);
    workers.shutdown();
}

TEST(DictationSessionDelegate, LogindsSleepAndSessionSwitchPauseDictationAndBringItBack) {
    testsupport::PrivateDBus bus;
    testsupport::FakeLoginServices logind(bus);
    // Declared after the bus and the fake logind, so it is destroyed before the services it
    // listens to.
    SessionDelegate app("session-logind");
    // The hook speaks in integers: sleep is passed on as 0 and an inactive session as 1, with the
    // start flag unchanged.
    app.hooks.observeSessionChanges = [&app, address = bus.address()](std::function<void(int, bool)> onChange) {
        return DictationSessionNotifications::observe(
            SystemBusConnector::at(address), app.main,
            [onChange](DictationSessionPolicy::Interruption interruption, bool starts) {
                onChange(interruption == DictationSessionPolicy::Interruption::sleep ? 0 : 1, starts);
            });
    };
    app.launch();
    ASSERT_TRUE(app.enable());
    struct Step {
        const char* name;
        std::function<void()> interrupt;
        std::function<void()> resume;
    };
    const Step steps[] = {
        {"sleep", [&] { logind.emitPrepareForSleep(true); }, [&] { logind.emitPrepareForSleep(false); }},
        {"session switched away", [&] { logind.setActive(false); }, [&] { logind.setActive(true); }},
    };
    // Both rounds use the same delegate, so the second also shows that the first resume left
    // dictation able to pause again.
    for (const Step& step : steps) {
        step.interrupt();
        ASSERT_TRUE(app.runUntil([&] { return !app.delegate->enabled; })) << step.name;
        EXPECT_EQ(app.delegate->message, "Paused \u2014 dictation resumes when you return") << step.name;
        step.resume();
        ASSERT_TRUE(app.runUntil([&] { return app.delegate->enabled; })) << step.name;
        EXPECT_EQ(app.delegate->message, "Ready \u2014 hold Right Alt; wait for Listening") << step.name;
    }
    app.delegate->applicationWillTerminate();
}

TEST(DictationSessionDelegate, ControlAltSpaceThroughTheRealMonitorBeginsAndEndsOnceAndEscapeCancels) {
    SessionDelegate app("session-monitor");
    app.realMonitor = true;
    app.liveTargets = true;
    std::filesystem::create_directories(app.home / "config");
    // Saved before launch() because the delegate takes its shortcut from these defaults; the
    // assertion after the launch confirms that it did.
    UserDefaults(app.home / "config", testsupport::testEnv()).set("shortcut", std::string("controlOptionSpace"));
    app.launch();
    ASSERT_EQ(app.delegate->shortcut, HotkeyChoice::controlOptionSpace);
    ASSERT_TRUE(app.enable()) << app.delegate->message;

    // Runs the key helper with the display as its first argument, then the steps in order: "+"
    // presses a key and "-" releases it. An exit code of 0 means success.
    const auto keys = [](std::vector<std::string> steps) {
        steps.insert(steps.begin(), apptests::AppDisplay::shared().display);
        return testsupport::ChildProcess::run(std::string(AUREN_TEST_HELPERS_DIR) + "/xtest_keys", steps);
    };
    ASSERT_EQ(keys({"+Control_L", "+Alt_L", "+space"}), 0);
    // Kept in a variable and asserted only after the release, since a failed assertion here would
    // leave the test with the keys still held down on the shared display.
    const bool began = app.runUntil([&] { return app.count(DictationPhase::preparing) == 1; });
    ASSERT_EQ(keys({"-space", "-Alt_L", "-Control_L"}), 0);
    ASSERT_TRUE(began);
    EXPECT_TRUE(app.runUntil([&] { return app.count(DictationPhase::finalizing) == 1; }));
    // Drained once more so that a second begin or end still in the queue would raise the counts
    // above 1.
    app.main->runUntilIdle();
    EXPECT_EQ(app.count(DictationPhase::preparing), 1);
    EXPECT_EQ(app.count(DictationPhase::finalizing), 1);
    // The recognizer's start is still held, so the release arrives during startup and the session
    // remains open for Escape to cancel.
    EXPECT_EQ(app.controller->status().message, "Finishing startup after key release.");
    // The key's own grab is not taken for a password prompt's.
    EXPECT_NE(app.delegate->message, DictationKeyHandling::secureFieldMessage);

    // The key is up but the session still finishes: Escape cancels it.
    ASSERT_EQ(keys({"+Escape", "-Escape"}), 0);
    EXPECT_TRUE(app.runUntil([&] { return app.controller->status().phase == DictationPhase::idle; }));
    EXPECT_EQ(app.delegate->insertionBlockReason, "Cancelled");
    app.delegate->applicationWillTerminate();
}

}  // namespace DictationSessionDelegateTests
}  // namespace auren

/*
 * Drives the setup assistant through the app delegate over faked system services and checks which
 * page shows, which hooks ran and what the stored defaults hold. A test stores defaults, adjusts
 * the fakes, calls launch(), then acts through perform(), tick() or the window. Hooks have to be
 * in place before launch(), because the delegate is made there. The stored keys link the tests:
 * what one run writes at its finish is what another test stores before its launch.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QDialog>

#include "AurenApp/Delegate/AppSetupAssistant.hpp"
#include "AurenApp/Setup/SetupAssistantWindow.hpp"
#include "AurenAppModel/Setup/SetupReopen.hpp"
#include "AurenStorage/Process/ProcessSpawning.hpp"
#include "Delegate/DelegateSettingsHarness.hpp"
#include "Setup/WaitingChild.hpp"

namespace auren {
namespace AppSetupAssistantTests {

using apptests::DelegateSettingsHarness;
using Action = SetupAssistantAction;

// A delegate whose setup assistant is its own, over the Settings harness's
// fakes: the refreshes, the enable, showing Settings and the main window's
// opening recorded; the speaker-model side's message kept in `message`.
struct AssistantHarness {
    DelegateSettingsHarness base;
    std::shared_ptr<std::optional<std::string>> message = std::make_shared<std::optional<std::string>>();
    // Counts calls of the probe hook, which is how the refresh test tells one probe per showing
    // from one per second.
    std::shared_ptr<int> probes = std::make_shared<int>(0);
    // What the probe hook returns, read at the moment of the call, so a test may set it after
    // construction. It is empty unless a test sets it.
    std::optional<bool> probeAnswer;

    // Clearing showSetupAssistant makes the delegate use its own assistant. The recorders below
    // are assigned after recordDelegateHooks(), so they are the ones in force. System audio and
    // the tool are available by default; a test that needs otherwise overrides them before
    // launch().
    explicit AssistantHarness(const std::string& name) : base(name) {
        base.hooks.showSetupAssistant = nullptr;
        base.recordDelegateHooks();
        const auto calls = base.calls;
        base.hooks.openMainWindowAtLaunch = [calls] { calls->push_back("openMainWindowAtLaunch"); };
        base.hooks.showSettings = [calls] { calls->push_back("showSettings"); };
        base.hooks.reopenOnceExited = [calls] { calls->push_back("reopenOnceExited"); };
        base.hooks.settings.systemAudioAllowed = [] { return true; };
        base.setupAssistant.toolAvailable = [] { return true; };
        // Both hooks hold their own copy of the shared pointer, so the assistant and the test read
        // and write the same text.
        base.setupAssistant.speakerModelInstall = [message = message] { return *message; };
        base.setupAssistant.setSpeakerModelInstall = [message = message](const std::optional<std::string>& text) {
            *message = text;
        };
        // This hook captures the harness itself, so a harness must stay where it was constructed
        // and not be copied or moved.
        base.setupAssistant.probeHotkey = [this](HotkeyChoice) {
            ++*probes;
            return probeAnswer;
        };
    }

    // Makes the delegate and runs its launch and the tasks it started; the
    // calls made are kept.
    AurenAppDelegate& launch() {
        // make() comes first because the delegate does not exist before it. The tasks queued by
        // the launch are then run, so a test sees the settled result and not a launch half done.
        // The returned reference belongs to the harness.
        base.make();
        base.delegate->applicationDidFinishLaunching();
        base.main->runUntilIdle();
        base.loadLanguages();
        return *base.delegate;
    }

    // Usable only after launch(), which makes the delegate this dereferences.
    AppSetupAssistant& assistant() { return base.delegate->setupAssistant(); }

    // Gives no title in three cases: no window was made, the window exists but is hidden, or it
    // has no page. Closing the assistant therefore reads the same as never having shown it, which
    // the tables use to express "no assistant".
    std::optional<std::string> shownTitle() {
        SetupAssistantWindow* window = assistant().window();
        if (window == nullptr || !window->window()->isVisible() || !window->shown()) return std::nullopt;
        return window->shown()->title;
    }

    // Moves the refresh's clock on by one second and runs what falls due.
    void tick() {
        base.timer->advance(std::chrono::seconds(1));
        base.main->runUntilIdle();
    }

    // Takes the mutex that guards the list of installs. A test that holds installMutex to stall an
    // install has to release it before calling this, or it would wait for itself.
    std::size_t installCount() {
        std::lock_guard lock(*base.installMutex);
        return base.installs->size();
    }
};

// An unfinished run shows the assistant whatever the permissions are. With setupAssistantDone
// absent, dictationEnabled decides: if it is on, setup counts as done and true is stored; if not,
// the assistant shows and false is stored. A finished run shows the assistant only for the check
// after a reopen.
TEST(AppSetupAssistantLaunch, TheStoredRunAndThePermissionsDecideWhatTheLaunchShows) {
    struct Case {
        const char* name;
        nlohmann::json stored;
        std::string microphone;
        bool accessibility;
        // The page shown, none for no assistant.
        std::optional<std::string> page;
        // Calls that must have been made at least once; repeats do not fail the row.
        std::vector<std::string> calls;
        // "setupAssistantDone" afterwards.
        std::optional<nlohmann::json> done;
    };
    // For example, the row with "yes" holds a string where a flag belongs, so it is treated like a
    // first run. Since dictationEnabled is true, no assistant shows, the main window opens,
    // dictation is enabled and the string is replaced by true.
    const Case cases[] = {
        {"first run, no microphone", nlohmann::json::object(), "denied", true, "Set up Murmel", {}, false},
        {"first run, no Accessibility", nlohmann::json::object(), "authorized", false, "Set up Murmel", {}, false},
        // Granted without being asked: the first launch still sets up.
        {"first run, all granted", nlohmann::json::object(), "authorized", true, "Set up Murmel", {}, false},
        {"first run, dictation on", {{"dictationEnabled", true}}, "denied", false, std::nullopt,
         {"openMainWindowAtLaunch", "enable"}, true},
        {"not a flag counts as absent", {{"setupAssistantDone", "yes"}, {"dictationEnabled", true}}, "authorized",
         true, std::nullopt, {"openMainWindowAtLaunch", "enable"}, true},
        {"done", {{"setupAssistantDone", true}}, "denied", false, std::nullopt, {"showSettings", "updateSettings"},
         true},
        {"unfinished run", {{"setupAssistantDone", false}}, "authorized", true, "Set up Murmel", {}, false},
        {"after the reopen", {{"setupAssistantDone", true}, {"setupAssistantAwaitingReopenCheck", true}},
         "authorized", true, "Setup check", {}, true},
        {"after the reopen, dictation on",
         {{"setupAssistantDone", true}, {"setupAssistantAwaitingReopenCheck", true}, {"dictationEnabled", true}},
         "authorized", true, "Setup check", {"enable"}, true},
    };
    for (const Case& item : cases) {
        // A new harness for each row keeps the recorded calls of one launch out of the counts of
        // the next.
        AssistantHarness harness("assistant-launch");
        harness.base.storeDefaults(item.stored);
        harness.base.microphone = item.microphone;
        harness.base.accessibility = item.accessibility;
        harness.launch();
        EXPECT_EQ(harness.shownTitle(), item.page) << item.name;
        for (const std::string& call : item.calls) EXPECT_GE(harness.base.count(call), 1) << item.name << ": " << call;
        // The assistant takes the place of the other windows: with a page shown, neither Settings
        // nor the main window may open, and the Dock presence is requested exactly once under the
        // assistant's own reason.
        if (item.page) {
            EXPECT_EQ(harness.base.count("setDockPresence:true:assistant"), 1) << item.name;
            EXPECT_EQ(harness.base.count("showSettings") + harness.base.count("openMainWindowAtLaunch"), 0)
                << item.name;
        } else {
            EXPECT_EQ(harness.base.count("setDockPresence:true:assistant"), 0) << item.name;
        }
        // Compares optionals, so a key that was never written differs from a stored false. The
        // first-run rows thus prove that false is really written.
        EXPECT_EQ(harness.base.stored("setupAssistantDone"), item.done) << item.name;
        // The check pass is shown once.
        EXPECT_FALSE(harness.base.stored("setupAssistantAwaitingReopenCheck").has_value()) << item.name;
    }
}

// Each row performs its actions in order from the welcome page, then checks the step reached, the
// installs started, the hooks called and the stored flag.
TEST(AppSetupAssistantActions, EachActionMovesTheRunAndStartsWhatItShould) {
    struct Case {
        const char* name;
        std::string microphone;
        // The speech model's status before any install.
        std::string speech;
        std::optional<std::string> speakerModels;
        std::vector<Action> actions;
        // With no step expected, the row also requires the assistant to be marked completed, so a
        // window that merely closed is not enough.
        std::optional<SetupAssistantStep> step;  // none: the window closed
        std::size_t speechInstalls;
        int speakerInstalls;
        std::vector<std::string> calls;
        std::vector<std::string> notCalled;
        // "setupAssistantDone" afterwards.
        nlohmann::json done;
    };
    // Traced for the first row: start goes to basics, the first next starts both installs and goes
    // to accessibility, and the second next goes to finish without installing again, so both
    // counts stay at 1. With the microphone denied, next stays on basics and starts nothing, while
    // continueWithout moves on and starts both.
    const std::vector<Case> cases{
        {"Next on basics starts both installs once", "authorized", "supported", "notInstalled",
         {Action::start, Action::next, Action::next}, SetupAssistantStep::finish, 1, 1, {}, {}, false},
        {"Next without meetings starts the speech model only", "authorized", "supported", "notInstalled",
         {Action::start, Action::toggleMeetings, Action::next}, SetupAssistantStep::accessibility, 1, 0, {}, {}, false},
        {"verified speaker models are not installed again", "authorized", "supported", "verified", {Action::start, Action::next},
         SetupAssistantStep::accessibility, 1, 0, {}, {}, false},
        {"Next waits for the microphone", "denied", "supported", "notInstalled", {Action::start, Action::next},
         SetupAssistantStep::basics, 0, 0, {}, {}, false},
        {"Continue Without skips the microphone", "denied", "supported", "notInstalled", {Action::start, Action::continueWithout},
         SetupAssistantStep::accessibility, 1, 1, {}, {}, false},
        {"Back", "authorized", "supported", "verified", {Action::start, Action::back}, SetupAssistantStep::welcome, 0, 0, {}, {},
         false},
        {"Done without a reopen closes and switches dictation on", "authorized", "supported", "verified",
         {Action::start, Action::next, Action::next, Action::finish}, std::nullopt, 1, 0,
         {"enable", "setDockPresence:false:assistant"}, {"reopenOnceExited"}, true},
        {"Reopen Murmel quits with the reopen", "authorized", "installed", "verified", {Action::systemAudio, Action::finish},
         std::nullopt, 0, 0, {"reopenOnceExited", "setDockPresence:false:assistant"}, {"enable"}, true},
        {"Skip shows Settings", "authorized", "installed", "verified", {Action::skip}, std::nullopt, 0, 0, {"showSettings"},
         {"enable"}, true},
    };
    for (const Case& item : cases) {
        AssistantHarness harness("assistant-actions");
        // A stored false means an unfinished run, so the assistant shows at launch even in the
        // rows where all is granted.
        harness.base.storeDefaults({{"setupAssistantDone", false}});
        harness.base.microphone = item.microphone;
        harness.base.speech->statuses["en-CA"] = item.speech;
        // The answer stays at the row's status even after an install was requested. In the first
        // row the second next therefore still reads "notInstalled" and must not install again for
        // that reason.
        harness.base.hooks.settings.speakerModels = [status = item.speakerModels] {
            return SettingsHooks::SpeakerModels{status, std::nullopt, false};
        };
        harness.launch();
        // A failed assertion ends the whole test here, since the actions below mean nothing
        // without the assistant on screen.
        ASSERT_EQ(harness.shownTitle(), "Set up Murmel") << item.name;
        for (const Action action : item.actions) {
            harness.assistant().perform(action);
            // An action may start the speech model's install. Waiting for it to end keeps the next
            // action and the counts below from racing with it.
            harness.base.runUntil([&] { return !harness.base.delegate->dictationState().installingAssets; });
        }
        if (item.step) {
            EXPECT_EQ(harness.assistant().flow.step, *item.step) << item.name;
            EXPECT_TRUE(harness.shownTitle().has_value()) << item.name;
        } else {
            EXPECT_FALSE(harness.shownTitle().has_value()) << item.name;
            EXPECT_TRUE(harness.assistant().completed) << item.name;
        }
        EXPECT_EQ(harness.installCount(), item.speechInstalls) << item.name;
        EXPECT_EQ(harness.base.count("installSpeakerModels:true"), item.speakerInstalls) << item.name;
        // Exactly once here, unlike the launch table: a second enable or a second change of the
        // Dock presence would fail the row.
        for (const std::string& call : item.calls) EXPECT_EQ(harness.base.count(call), 1) << item.name << ": " << call;
        for (const std::string& call : item.notCalled) EXPECT_EQ(harness.base.count(call), 0) << item.name << ": " << call;
        EXPECT_EQ(harness.base.stored("setupAssistantDone"), item.done) << item.name;
    }
}

// Every block has its own harness and ends its run with finish, performed directly from whichever
// page is current.
TEST(AppSetupAssistantActions, ContinueWithoutAndTheReopenStoreWhatTheNextLaunchNeeds) {
    // Continue Without on basics leaves dictation off at the finish.
    {
        AssistantHarness harness("assistant-without");
        harness.base.storeDefaults({{"setupAssistantDone", false}});
        harness.base.microphone = "denied";
        harness.launch();
        harness.assistant().perform(Action::start);
        harness.assistant().perform(Action::continueWithout);
        EXPECT_TRUE(harness.assistant().flow.continuedWithoutMicrophone);
        harness.assistant().perform(Action::finish);
        EXPECT_EQ(harness.base.count("enable"), 0);
        // The key must be absent, not false: the finish writes no wish for dictation when the
        // microphone was skipped.
        EXPECT_FALSE(harness.base.stored("dictationEnabled").has_value());
    }
    // Dictation ready and a reopen asked for: the reopened app switches it on.
    {
        AssistantHarness harness("assistant-reopen-enable");
        harness.base.storeDefaults({{"setupAssistantDone", false}});
        harness.launch();
        // Opening the Input Monitoring settings is what asks for the reopen here. The finish then
        // stores dictationEnabled instead of enabling at once, and the launch after the reopen
        // reads that key, as the launch table's last row shows.
        harness.assistant().perform(Action::inputMonitoringSettings);
        harness.assistant().perform(Action::finish);
        EXPECT_EQ(harness.base.stored("dictationEnabled"), nlohmann::json(true));
        EXPECT_EQ(harness.base.count("reopenOnceExited"), 1);
    }
    // A waiter that cannot start records no check; the app quits anyway.
    {
        AssistantHarness harness("assistant-reopen-unknown-program");
        harness.base.storeDefaults({{"setupAssistantDone", false}});
        // Without the recording hook, the assistant tries to start the waiter itself, using the
        // program name set on the next line.
        harness.base.hooks.reopenOnceExited = nullptr;
        harness.base.setupAssistant.appExecutable = "Murmel";
        harness.launch();
        harness.assistant().perform(Action::systemAudio);
        harness.assistant().perform(Action::finish);
        EXPECT_FALSE(harness.base.delegate->reopenAfterQuit);
        EXPECT_FALSE(harness.base.stored("setupAssistantAwaitingReopenCheck").has_value());
        // Recorded once as the app quits, so it shows that the quit went ahead although no reopen
        // could be arranged.
        EXPECT_EQ(harness.base.count("hideOverlay"), 1);
    }
    // A quit the meeting side refuses is no reopen.
    {
        AssistantHarness harness("assistant-reopen-refused");
        harness.base.storeDefaults({{"setupAssistantDone", false}});
        // The refusal comes at once, so by the time finish returns the reopen has been dropped and
        // no waiter was asked for.
        harness.base.hooks.meetingShouldTerminate = [] { return TerminateReply::cancel; };
        harness.launch();
        harness.assistant().perform(Action::systemAudio);
        harness.assistant().perform(Action::finish);
        EXPECT_FALSE(harness.base.delegate->reopenAfterQuit);
        EXPECT_EQ(harness.base.count("reopenOnceExited"), 0);
    }
    // A quit held by the meeting side and then refused is no reopen either.
    {
        AssistantHarness harness("assistant-reopen-held");
        harness.base.storeDefaults({{"setupAssistantDone", false}});
        harness.base.hooks.meetingShouldTerminate = [] { return TerminateReply::later; };
        harness.launch();
        harness.assistant().perform(Action::systemAudio);
        harness.assistant().perform(Action::finish);
        // While the answer is outstanding the reopen stays planned. Only the refusal passed to
        // replyToTerminate() below withdraws it, so a later, unrelated quit does not reopen the
        // app.
        EXPECT_TRUE(harness.base.delegate->reopenAfterQuit);
        harness.base.delegate->replyToTerminate(false);
        EXPECT_FALSE(harness.base.delegate->reopenAfterQuit);
    }
}

// Follows one assistant on the Accessibility page through a grant, a close and a second showing,
// with the clock moved by hand.
TEST(AppSetupAssistantRefresh, AGrantShowsWithinASecondAndTheKeyIsProbedOnceAShowing) {
    AssistantHarness harness("assistant-refresh");
    harness.base.storeDefaults({{"setupAssistantDone", false}});
    harness.base.accessibility = false;
    harness.probeAnswer = true;
    harness.launch();
    harness.assistant().perform(Action::start);
    harness.assistant().perform(Action::next);
    ASSERT_EQ(harness.shownTitle(), "Allow Accessibility");
    // The last trailing button is the one that depends on the grant. The title asserted above
    // guarantees that a window and a page exist to read it from.
    EXPECT_FALSE(harness.assistant().window()->shown()->trailing.back().enabled);
    // Without Accessibility the probe cannot tell anything: not asked.
    EXPECT_EQ(*harness.probes, 0);

    harness.base.accessibility = true;
    harness.tick();
    EXPECT_TRUE(harness.assistant().window()->shown()->trailing.back().enabled);
    // Three more refreshes with the permission granted leave the count at 1, so the probe belongs
    // to the showing and not to the tick.
    for (int second = 0; second < 3; ++second) harness.tick();
    EXPECT_EQ(*harness.probes, 1);
    EXPECT_EQ(harness.base.stored("hotkeyNeedsInputMonitoring"), nlohmann::json(true));

    // Closed: no more refreshes, the Dock reason gone; shown again: probed
    // again, on the same page.
    harness.assistant().window()->close();
    EXPECT_EQ(harness.base.count("setDockPresence:false:assistant"), 1);
    // Showing again keeps the flow where it was instead of starting over, and probes without
    // waiting for a tick, which takes the count from 1 to 2.
    harness.assistant().show(false);
    EXPECT_EQ(*harness.probes, 2);
    EXPECT_EQ(harness.shownTitle(), "Allow Accessibility");
}

// A stand-in for a `murmel setup --speakers` still running: a shell waiting
// on its standard input, which ends when the test closes the pipe.
struct RunningDownload : apptests::WaitingChild {
    RunningDownload() : WaitingChild({"murmel", "setup", "--speakers"}) {}
};

// A pending speaker install is resumed at launch. It waits only if the stored pid and start time
// both match a live process; otherwise the install is requested immediately. The rows use the live
// pid, so they have to run before download.end().
TEST(AppSetupAssistantResume, ASpeakerDownloadStillRunningIsAwaitedElseInstalledAtOnce) {
    RunningDownload download;
    // The start time is read from the real child, as a pid alone cannot identify a process: the
    // system may give the number to another one later.
    const std::optional<std::int64_t> start = SetupReopen::storedStartTime(download.pid);
    ASSERT_TRUE(start.has_value());
    struct Case {
        const char* name;
        nlohmann::json stored;
        bool tool;
        std::optional<std::string> message;
        int installsAtOnce;
        // Whether the pending key survives the launch. Requesting the install does not remove it;
        // a launch without the tool does.
        bool pendingKept;
    };
    // In the first row the pid is alive but the stored start is one more than the real one, so the
    // process counts as a different one and the install is requested at once.
    const Case cases[] = {
        {"a recycled pid", {{"setupAssistantSpeakerInstallPID", download.pid},
                            {"setupAssistantSpeakerInstallStart", *start + 1}}, true, std::nullopt, 1, true},
        {"no pid", {{"setupAssistantSpeakerInstallStart", *start}}, true, std::nullopt, 1, true},
        {"no start time", {{"setupAssistantSpeakerInstallPID", download.pid}}, true, std::nullopt, 1, true},
        {"an install already shown", {{"setupAssistantSpeakerInstallPID", download.pid},
                                      {"setupAssistantSpeakerInstallStart", *start}}, true, "Downloading 40%", 1, true},
        {"no tool", {{"setupAssistantSpeakerInstallPID", download.pid},
                     {"setupAssistantSpeakerInstallStart", *start}}, false, std::nullopt, 0, false},
    };
    for (const Case& item : cases) {
        AssistantHarness harness("assistant-resume");
        nlohmann::json stored = item.stored;
        // Setup is marked done so that the resume is tested on its own, without the assistant
        // opening.
        stored["setupAssistantDone"] = true;
        stored["setupAssistantSpeakerModelsPending"] = true;
        harness.base.storeDefaults(stored);
        if (!item.tool) harness.base.setupAssistant.toolAvailable = nullptr;
        *harness.message = item.message;
        harness.launch();
        EXPECT_EQ(harness.base.count("installSpeakerModels:true"), item.installsAtOnce) << item.name;
        EXPECT_EQ(harness.base.stored("setupAssistantSpeakerModelsPending").has_value(), item.pendingKept)
            << item.name;
        // The message is unchanged when nothing is awaited: the waiting text must not appear, and
        // an existing "Downloading 40%" must not be overwritten.
        EXPECT_EQ(*harness.message, item.message) << item.name;
    }

    // The same process with its start time: awaited, once a second.
    AssistantHarness harness("assistant-resume-wait");
    harness.base.storeDefaults({{"setupAssistantDone", true},
                                {"setupAssistantSpeakerModelsPending", true},
                                {"setupAssistantSpeakerInstallPID", download.pid},
                                {"setupAssistantSpeakerInstallStart", *start}});
    harness.launch();
    EXPECT_EQ(*harness.message, std::string(AppSetupAssistant::finishingDownloadMessage));
    EXPECT_GE(harness.base.count("refreshMeetingStartPanel"), 1);
    // Three checks find the process still running, so no install may be requested yet.
    for (int second = 0; second < 3; ++second) harness.tick();
    EXPECT_EQ(harness.base.count("installSpeakerModels:true"), 0);
    download.end();
    // The first check after the process ended requests the install and clears the waiting message.
    // The three further ticks below leave the count at 1, which shows that the waiting has
    // stopped.
    harness.tick();
    EXPECT_EQ(harness.base.count("installSpeakerModels:true"), 1);
    EXPECT_FALSE(harness.message->has_value());
    for (int second = 0; second < 3; ++second) harness.tick();
    EXPECT_EQ(harness.base.count("installSpeakerModels:true"), 1);
}

// Covers the stored wish to switch dictation on once the speech model is there: kept and
// fulfilled, dropped as stale, and absent.
TEST(AppSetupAssistantResume, TheDeferredEnableWaitsForTheInstalledSpeechModel) {
    // At launch: the speech model installs again, and dictation switches on
    // when it reads installed, not before.
    {
        AssistantHarness harness("assistant-deferred");
        harness.base.storeDefaults({{"setupAssistantDone", true}, {"setupAssistantEnableAfterSpeechModel", true}});
        harness.base.speech->statuses["en-CA"] = "supported";
        // Holding this mutex from before the launch keeps the faked install from completing, so
        // the state in between can be checked: installing, with dictation not yet enabled. It has
        // to be released before runUntil(), or the awaited enable would never come.
        std::unique_lock installing(*harness.base.installMutex);
        harness.launch();
        EXPECT_TRUE(harness.base.delegate->dictationState().installingAssets);
        EXPECT_EQ(harness.base.count("enable"), 0);
        installing.unlock();
        EXPECT_TRUE(harness.base.runUntil([&] { return harness.base.count("enable") == 1; }));
        EXPECT_EQ(harness.installCount(), 1u);
        // The wish stays until dictation is switched off or the install fails.
        EXPECT_EQ(harness.base.stored("setupAssistantEnableAfterSpeechModel"), nlohmann::json(true));
    }
    // Dictation already on at launch: the stale wish goes, no install.
    {
        AssistantHarness harness("assistant-deferred-stale");
        harness.base.storeDefaults({{"setupAssistantDone", true},
                                    {"setupAssistantEnableAfterSpeechModel", true},
                                    {"dictationEnabled", true}});
        // The model is deliberately not installed here, so the count of 0 comes from dropping the
        // wish and not from a model already in place.
        harness.base.speech->statuses["en-CA"] = "supported";
        harness.launch();
        EXPECT_FALSE(harness.base.stored("setupAssistantEnableAfterSpeechModel").has_value());
        EXPECT_EQ(harness.installCount(), 0u);
    }
    // No wish: a model that reads installed switches nothing on.
    {
        AssistantHarness harness("assistant-deferred-none");
        harness.base.storeDefaults({{"setupAssistantDone", true}});
        harness.launch();
        // Called directly, so the result depends on the missing wish and not on whether the launch
        // reached this step.
        harness.assistant().resumeDeferredDictationSetup();
        EXPECT_EQ(harness.base.count("enable"), 0);
    }
}

}  // namespace AppSetupAssistantTests
}  // namespace auren

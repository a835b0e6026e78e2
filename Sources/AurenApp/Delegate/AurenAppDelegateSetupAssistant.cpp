/*
 * Carries the setup assistant from one launch to the next, with the stored defaults as its memory.
 * The show() call makes the window and starts a loop that pulls viewState(), and through it
 * facts(), into that window. Button presses come back through perform(), which moves the flow,
 * runs the effects it hands out or ends in finish(). A finish that needs a reopen quits the app;
 * reopenOnceExited() then starts the waiter and leaves a flag that launch() reads in the next
 * process. Both background loops hold the delegate weakly and end once they are cancelled or it is
 * gone.
 */
#include <unistd.h>

#include <chrono>
#include <exception>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include <QDialog>

#include "AurenApp/Delegate/AppSetupAssistant.hpp"
#include "AurenApp/Delegate/AurenAppDelegate.hpp"
#include "AurenApp/Setup/SetupAssistantWindow.hpp"
#include "AurenAppModel/Setup/SetupReopen.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Dictation/DictationLanguage.hpp"

// The delegate's setup assistant: the launch decision, the window and its
// once-a-second refresh, the facts, the actions, the finish, the one
// self-reopen and the work taken up again at launch.
namespace auren {

namespace {

// A stored flag; `fallback` when unset or not a Boolean.
bool assistantFlag(const std::optional<nlohmann::json>& stored, std::string_view key, bool fallback) {
    const std::optional<nlohmann::json> value = UserDefaults::valueIn(stored, key);
    return value && value->is_boolean() ? value->get<bool>() : fallback;
}

// A stored integer, the largest signed one for a larger value; none when
// unset or not an integer.
std::optional<std::int64_t> assistantInteger(const std::optional<nlohmann::json>& stored, std::string_view key) {
    const std::optional<nlohmann::json> value = UserDefaults::valueIn(stored, key);
    if (!value || !value->is_number_integer()) return std::nullopt;
    // The JSON library counts unsigned numbers as integers too, so the range is tested before the
    // signed read. Without this, 9223372036854775808 would come out negative; here it becomes
    // 9223372036854775807.
    if (value->is_number_unsigned() &&
        value->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return value->get<std::int64_t>();
}

// Turns the flow's decision into the delegate's own type. The normal case leaves the switch for
// the shared return, so a value outside the enumerators also ends as a normal launch.
AssistantLaunchChoice assistantChoice(SetupAssistantLaunch launch) {
    switch (launch) {
        case SetupAssistantLaunch::assistant: return AssistantLaunchChoice::assistant;
        case SetupAssistantLaunch::verify: return AssistantLaunchChoice::verify;
        case SetupAssistantLaunch::markDone: return AssistantLaunchChoice::markDone;
        case SetupAssistantLaunch::normal: break;
    }
    return AssistantLaunchChoice::normal;
}

// The timer the assistant's loops sleep on: the one Settings is given, else
// the main executor's worker pool's.
std::shared_ptr<TaskTimer> assistantTimer(const std::shared_ptr<TaskTimer>& given, Executor& main) {
    // May return null when no timer was given and the executor has no worker pool, so callers test
    // the result before they start a loop with it.
    if (given) return given;
    return main.workers() != nullptr ? main.workers()->timer() : nullptr;
}

// Runs until it is cancelled or the delegate is gone. The first update comes before the first
// sleep, and a tick while the window is hidden changes nothing, because update(false) returns
// early.
Task<void> assistantRefreshing(std::weak_ptr<AurenAppDelegate> weak, std::shared_ptr<TaskTimer> timer) {
    for (;;) {
        if ((co_await currentToken()).stop_requested()) co_return;
        {
            // The strong pointer lives in this inner block alone. Held across the sleep below, it
            // would sit in the coroutine's frame and keep the delegate alive between ticks.
            const auto self = weak.lock();
            if (!self) co_return;
            self->setupAssistant().update(false);
        }
        // An interrupted sleep only leads to the cancellation test.
        co_await sleepFor(timer, std::chrono::seconds(1));
    }
}

// Waits while the download started before the reopen still runs, then
// installs again.
Task<void> assistantAwaitingDownload(std::weak_ptr<AurenAppDelegate> weak, std::shared_ptr<TaskTimer> timer,
                                     std::int64_t pid, std::int64_t start) {
    // The start value goes along with the pid because the system can give a finished process's pid
    // to a new one.
    while (SetupReopen::stillRuns(pid, start)) {
        if (weak.expired() || (co_await currentToken()).stop_requested()) co_return;
        co_await sleepFor(timer, std::chrono::seconds(1));
    }
    // The loop can also end because the process exited while a cancellation arrived during the
    // last sleep. Without this second test, a cancelled wait would still start an install.
    if ((co_await currentToken()).stop_requested()) co_return;
    const auto self = weak.lock();
    if (!self) co_return;
    self->setupAssistant().finishAwaitedDownload();
}

}  // namespace

AppSetupAssistant::AppSetupAssistant(AurenAppDelegate& app, AppShared& shared) : app_(app), shared_(shared) {}

AppSetupAssistant::~AppSetupAssistant() {
    // Both loops are cancelled before the window goes, since the refresh loop draws into it.
    stopTasks();
    // The window goes without telling anyone: its owner is going.
    window_.reset();
}

// ---- Launch ----

AssistantLaunchChoice AppSetupAssistant::launch(bool dictationEnabled) {
    // Both flags come from one read of the defaults. The done flag has three states: unset, false
    // for an assistant that was shown but not finished, and true. A stored value that is not a
    // Boolean counts as unset.
    const std::optional<nlohmann::json> stored = shared_.parts.defaults.object();
    const std::optional<nlohmann::json> done = UserDefaults::valueIn(stored, SetupAssistantFlow::doneKey);
    const DictationParts& system = shared_.parts.dictation;
    const SetupAssistantLaunch decided = SetupAssistantFlow::launch(SetupAssistantFlow::LaunchState{
        .done = done && done->is_boolean() ? std::optional<bool>(done->get<bool>()) : std::nullopt,
        .awaitingReopenCheck = assistantFlag(stored, SetupAssistantFlow::awaitingReopenCheckKey, false),
        .dictationEnabled = dictationEnabled,
        .microphoneGranted = system.microphonePermission && system.microphonePermission() == "authorized",
        .accessibility = system.accessibilityTrusted && system.accessibilityTrusted(),
        // Here nobody is asked for either: the microphone counts as granted
        // once a sound server runs, Accessibility once the display takes
        // synthetic input. A first launch shows the assistant all the same.
        .permissionsAreGrants = false,
    });
    // Written at once, so the next launch finds the assistant done. A failed write is logged and
    // the decision still stands.
    if (decided == SetupAssistantLaunch::markDone) store(SetupAssistantFlow::doneKey, true);
    return assistantChoice(decided);
}

void AppSetupAssistant::resumeWork(bool dictationEnabled) {
    // With dictation already on, the wish to enable it later has no purpose. It is removed before
    // the defaults are read below, so the flow no longer sees it as pending.
    if (dictationEnabled) forget(SetupAssistantFlow::enableAfterSpeechModelKey);
    const std::optional<nlohmann::json> stored = shared_.parts.defaults.object();
    const std::vector<SetupAssistantEffect> effects = SetupAssistantFlow::resumeAtLaunch({
        .enableAfterSpeechModel = assistantFlag(stored, SetupAssistantFlow::enableAfterSpeechModelKey, false),
        .speakerModelsPending = assistantFlag(stored, SetupAssistantFlow::speakerModelsPendingKey, false),
        .dictationEnabled = dictationEnabled,
    });
    for (const SetupAssistantEffect effect : effects) {
        // The speaker models take their own path here, because a download begun before the reopen
        // may still run. Going through runEffect() would start a second one beside it.
        if (effect == SetupAssistantEffect::installSpeakerModels) {
            resumeSpeakerModelInstall();
        } else {
            runEffect(effect);
        }
    }
}

// ---- The window ----

void AppSetupAssistant::show(bool verify) {
    // The flag for the check after a reopen is used up by this showing, so it does not bring the
    // check back at the following launch.
    if (verify) {
        forget(SetupAssistantFlow::awaitingReopenCheckKey);
    } else {
        // A fresh flow starts after a finished run or a check. An assistant closed half-way has
        // both flags false, so its flow is kept and it opens at the step where it was left.
        if (completed || verifying) {
            flow = SetupAssistantFlow();
            completed = false;
        }
        // Quitting half-way brings the assistant back at the next launch.
        if (!shared_.parts.defaults.value(SetupAssistantFlow::doneKey)) store(SetupAssistantFlow::doneKey, false);
    }
    // Set after the test above, which asks about the previous showing and not about this one.
    verifying = verify;
    if (!window_) makeWindow();
    // Must come before the update, which reaches facts() and may probe the key there. The update
    // is forced because a window that is not visible yet would otherwise be skipped.
    probedTap = false;
    update(true);
    shared_.hooks.settings.setDockPresence(true, dockReason);
    window_->show();
    const std::vector<std::string> preferred =
        DictationLanguage::preferredLanguages(shared_.parts.dictation.environment);
    // The language names are shown in the user's first preferred language, or in English when
    // there is none.
    const std::string shownIn = preferred.empty() ? std::string("en") : DictationLanguage::identifier(preferred.front());
    DictationLanguageState& languages = app_.dictationLanguage().languageState();
    // Loads the languages when there are no groups to show and no load is under way, so showing
    // the window repeatedly does not start parallel loads.
    if (languages.dictationGroups(shownIn).empty() && !languages.languageTask) {
        app_.dictationLanguage().startLoadingLanguages();
    }
    app_.dictationLanguage().refreshAssetState();
    shared_.hooks.settings.refreshSpeakerModels();
    // Ends the loop of an earlier showing; otherwise showing an already open window would leave
    // two loops refreshing it.
    stopRefresh();
    std::shared_ptr<TaskTimer> timer = assistantTimer(shared_.hooks.settings.timer, *shared_.parts.main);
    // The window stays open and usable without a timer, but then it is redrawn after actions and
    // not every second.
    if (!timer) {
        log_.error("The setup assistant is not refreshed: the app has no timer");
        return;
    }
    refreshTask_ = auren::launch(shared_.parts.main, assistantRefreshing(app_.weak_from_this(), std::move(timer)));
}

void AppSetupAssistant::makeWindow() {
    // The callbacks lock the delegate for the length of one call. Strong pointers here would let
    // the window, which the assistant owns, keep the delegate alive.
    const std::weak_ptr<AurenAppDelegate> weak = app_.weak_from_this();
    window_ = std::make_unique<SetupAssistantWindow>(SetupAssistantWindow::Callbacks{
        .perform =
            [weak](SetupAssistantAction action) {
                if (const auto self = weak.lock()) self->setupAssistant().perform(action);
            },
        .onClose =
            [weak] {
                if (const auto self = weak.lock()) self->setupAssistant().closed();
            },
        .onLanguageChange =
            [weak](const std::string& locale) {
                if (const auto self = weak.lock()) self->dictationLanguage().changeLanguage(locale, true);
            },
    });
}

// Takes back the Dock presence under the same reason that show() used. The window object and the
// flow stay, so a later show() can go on with them.
void AppSetupAssistant::closed() {
    stopRefresh();
    shared_.hooks.settings.setDockPresence(false, dockReason);
}

void AppSetupAssistant::stopRefresh() {
    // The loop notices the cancellation at its next look at the token, at the top of a round.
    // Calling this without a running loop does nothing.
    if (refreshTask_) refreshTask_->cancel();
    refreshTask_.reset();
}

// Closing the window ends the refresh alone. The wait for an earlier download goes on without a
// window, so it is cancelled here and not in closed().
void AppSetupAssistant::stopTasks() {
    stopRefresh();
    if (downloadWait_) downloadWait_->cancel();
    downloadWait_.reset();
}

bool AppSetupAssistant::visible() const { return window_ && window_->window()->isVisible(); }

void AppSetupAssistant::update(bool force) {
    // Without force, a hidden window costs nothing: neither the facts nor the key's probe is
    // touched.
    if (!window_) return;
    if (!force && !visible()) return;
    window_->update(viewState());
}

// More than a read: the call to facts() may probe the key and write the answer to the defaults.
SetupAssistantViewState AppSetupAssistant::viewState() {
    const DictationSwitchState& state = app_.dictationState();
    const DictationLanguageControl& language = app_.dictationLanguage();
    SetupAssistantViewState made;
    made.flow = flow;
    made.facts = facts();
    made.verify = verifying;
    made.locale = language.locale();
    made.language = language.displayName(made.locale);
    const std::vector<std::string> preferred =
        DictationLanguage::preferredLanguages(shared_.parts.dictation.environment);
    const std::string shownIn = preferred.empty() ? std::string("en") : DictationLanguage::identifier(preferred.front());
    made.localeGroups = language.languageState().dictationGroups(shownIn);
    // The language is locked while the app is busy, while dictation is being enabled and while its
    // assets are being installed.
    made.localeChangeable = !app_.isBusy() && !state.enabling && !state.installingAssets;
    made.shortcutTitle = DictationSwitch::shortcutTitle(state.shortcut);
    const std::optional<std::string>& status = made.facts.speakerModels;
    // An unset status equals none of these texts, so it gets no detail. A message from a running
    // install goes before the general detail. For example, facts() turns such a message into
    // "installing", and the same message then becomes the detail shown.
    if (status == "installing" || status == "notInstalled" || status == "damaged") {
        const SetupAssistantParts& parts = shared_.parts.setupAssistant;
        std::optional<std::string> message = parts.speakerModelInstall ? parts.speakerModelInstall() : std::nullopt;
        made.speakerModelsDetail = message ? std::move(message) : shared_.hooks.settings.speakerModels().detail;
    }
    return made;
}

SetupAssistantFacts AppSetupAssistant::facts() {
    const DictationParts& system = shared_.parts.dictation;
    const SetupAssistantParts& parts = shared_.parts.setupAssistant;
    const SettingsHooks& settings = shared_.hooks.settings;
    const DictationSwitchState& state = app_.dictationState();
    SetupAssistantFacts made;
    // A system hook that is not set counts as not granted.
    made.accessibility = system.accessibilityTrusted && system.accessibilityTrusted();
    // The key's probe: once a showing, while it can tell something.
    if (made.accessibility && !probedTap && !state.enabled && parts.probeHotkey) {
        // Set before the probe, so a nested call to facts() would not probe again. It is cleared
        // below when the probe gives no answer, which lets the next refresh try once more.
        probedTap = true;
        if (const std::optional<bool> refused = parts.probeHotkey(state.shortcut)) {
            const std::optional<nlohmann::json> needed =
                shared_.parts.defaults.value(DictationSwitch::needsInputMonitoringKey);
            // Writes when the stored value is unset, not a Boolean or different. An unset value
            // with a probe that was not refused stores false; a stored true with a refused probe
            // writes nothing.
            if (!needed || !needed->is_boolean() || needed->get<bool>() != *refused) {
                store(DictationSwitch::needsInputMonitoringKey, *refused);
            }
        } else {
            probedTap = false;
        }
    }
    // Read after the probe, so that inputMonitoringNeeded below already has the value the probe
    // may just have stored.
    const std::optional<nlohmann::json> stored = shared_.parts.defaults.object();
    made.microphone = system.microphonePermission ? system.microphonePermission() : "unknown";
    const DictationLanguageState& languages = app_.dictationLanguage().languageState();
    made.languageKnown = DictationLanguage::resolvedForSystem(
                             UserDefaults::stringIn(stored, DictationLanguageControl::localeKey), languages.locales,
                             system.environment)
                             .has_value();
    made.speechModel = languages.assetStatus;
    made.installingSpeechModel = state.installingAssets;
    // Any install message counts as a running install and overrides the status from Settings.
    const bool installMessage = parts.speakerModelInstall && parts.speakerModelInstall().has_value();
    made.speakerModels = installMessage ? std::optional<std::string>("installing") : settings.speakerModels().status;
    made.systemAudio = settings.systemAudioAllowed();
    made.inputMonitoringNeeded = assistantFlag(stored, DictationSwitch::needsInputMonitoringKey, false);
    made.inputMonitoring = settings.inputMonitoringAllowed();
    made.dictationEnabled = state.enabled;
    return made;
}

void AppSetupAssistant::perform(SetupAssistantAction action) {
    // One set of facts serves the whole action, so the flow's step and the finish decide on the
    // same state. The update at the end gathers new ones.
    const SetupAssistantFacts current = facts();
    switch (action) {
        case SetupAssistantAction::start:
            flow.start();
            break;
        case SetupAssistantAction::skip:
            // Unlike finish(), skipping neither enables dictation nor stores a wish to do so
            // later. Marking the run completed makes the next show() begin with a fresh flow.
            store(SetupAssistantFlow::doneKey, true);
            completed = true;
            if (window_) window_->close();
            showSettingsSection();
            return;
        case SetupAssistantAction::next:
        case SetupAssistantAction::continueWithout:
            // The two buttons share one path; the flag tells the flow that the user goes on
            // without what the step asks for.
            for (const SetupAssistantEffect effect :
                 flow.next(current, action == SetupAssistantAction::continueWithout)) {
                runEffect(effect);
            }
            break;
        case SetupAssistantAction::back:
            flow.back(current);
            break;
        case SetupAssistantAction::microphone:
            app_.performSetup(SetupAction::microphone);
            break;
        case SetupAssistantAction::accessibility:
            // XTest is there or not: nobody can be asked, and the refresh
            // below looks at the display again.
            break;
        case SetupAssistantAction::systemAudio:
            // The sound server lets its monitor be recorded or not: the
            // request is noted, so that the finish reopens.
            flow.requestedSystemAudio = true;
            break;
        case SetupAssistantAction::inputMonitoring:
            // Noted for the finish, as for the system audio: either request makes it reopen the
            // app.
            flow.requestedInputMonitoring = true;
            break;
        case SetupAssistantAction::toggleMeetings:
            flow.setUpMeetings = !flow.setUpMeetings;
            break;
        case SetupAssistantAction::finish:
            // With requestedInputMonitoring set and requestedSystemAudio not set, for example,
            // reopen is true and the app quits after storing its answers.
            finish(current, flow.requestedSystemAudio || flow.requestedInputMonitoring);
            return;
        case SetupAssistantAction::openSetup:
            // No reopen here or for done, even when a request was noted. The app therefore keeps
            // running and the Settings section can be shown afterwards.
            finish(current, false);
            showSettingsSection();
            return;
        case SetupAssistantAction::done:
            finish(current, false);
            return;
        case SetupAssistantAction::accessibilitySettings:
            app_.dictationSwitch().openPrivacySettings("Privacy_Accessibility");
            break;
        case SetupAssistantAction::systemAudioSettings:
            // Opening these settings counts as a request too, since the user may allow the
            // recording there. The Accessibility settings above note nothing and so cause no
            // reopen.
            flow.requestedSystemAudio = true;
            app_.dictationSwitch().openPrivacySettings("Privacy_ScreenCapture");
            break;
        case SetupAssistantAction::inputMonitoringSettings:
            flow.requestedInputMonitoring = true;
            app_.dictationSwitch().openPrivacySettings("Privacy_ListenEvent");
            break;
    }
    // Reached by the actions that keep the window open; those that close it have returned above.
    update(false);
}

void AppSetupAssistant::runEffect(SetupAssistantEffect effect) {
    switch (effect) {
        case SetupAssistantEffect::installSpeechModel:
            app_.installAssets();
            return;
        case SetupAssistantEffect::installSpeakerModels:
            shared_.hooks.settings.installSpeakerModels(true);
            return;
    }
}

void AppSetupAssistant::showSettingsSection() {
    app_.showSetup();
    app_.updateSettings();
}

void AppSetupAssistant::finish(const SetupAssistantFacts& facts, bool reopen) {
    // Stored before anything else, so the assistant counts as done even if a later step fails or
    // the app quits.
    store(SetupAssistantFlow::doneKey, true);
    completed = true;
    const SetupAssistantEnable answer = flow.enable(facts);
    try {
        // Written for every answer: true for afterSpeechModelInstall, and false for the others,
        // which clears a wish left by an earlier run. A failed write is logged and the finish goes
        // on.
        app_.dictationSwitch().setEnableWhenSpeechModelInstalled(answer == SetupAssistantEnable::afterSpeechModelInstall);
    } catch (const std::exception&) {
        log_.error("Could not store the wish to enable dictation: %{public}s",
                   {errorDescription(std::current_exception())});
    }
    switch (answer) {
        case SetupAssistantEnable::now:
            if (!reopen) {
                // The hook, when set, takes the place of the delegate's own enable(). A session
                // that does not allow enabling leaves dictation off, while the assistant still
                // finishes.
                if (!interrupted()) shared_.hooks.enable ? shared_.hooks.enable() : app_.enable();
                break;
            }
            // Dictation is not switched on in a process that is about to quit. The stored flag
            // carries the answer to the next one.
            store(DictationSwitch::enabledKey, true);
            break;
        case SetupAssistantEnable::afterReopen:
            store(DictationSwitch::enabledKey, true);
            break;
        case SetupAssistantEnable::afterSpeechModelInstall:
            // An install already under way is not started twice; the wish stored above covers it
            // as well.
            if (!app_.dictationState().installingAssets) app_.installAssets();
            break;
        case SetupAssistantEnable::alreadyOn:
        case SetupAssistantEnable::notPossible:
            break;
    }
    if (window_) window_->close();
    if (!reopen) return;
    // Must be set before quit(), because the delegate needs to know while quitting that a reopen
    // is to follow.
    app_.reopenAfterQuit = true;
    app_.quit();
}

// Asks the session with false, while resumeDeferredDictationSetup() asks the same question with
// true.
bool AppSetupAssistant::interrupted() const { return !app_.dictationState().session.allowsSetupEnable(false); }

// ---- Across the reopen ----

void AppSetupAssistant::reopenOnceExited() {
    // Cleared first, so a failure to start the waiter does not leave the request standing.
    app_.reopenAfterQuit = false;
    try {
        // The waiter gets this process's own pid, so it must be started while the process still
        // exists.
        SetupReopen::startWaiter(static_cast<std::int32_t>(::getpid()), shared_.parts.setupAssistant.appExecutable);
    } catch (const std::exception&) {
        log_.error("Cannot reopen Murmel: %{public}s", {errorDescription(std::current_exception())});
        return;
    }
    // Stored after the waiter has started. A failed start returns above and does not announce a
    // reopen check to the next launch.
    store(SetupAssistantFlow::awaitingReopenCheckKey, true);
}

void AppSetupAssistant::resumeSpeakerModelInstall() {
    const SetupAssistantParts& parts = shared_.parts.setupAssistant;
    SettingsHooks& settings = shared_.hooks.settings;
    // Without the tool the install cannot go on, so the pending flag is dropped and later launches
    // do not try again.
    if (!parts.toolAvailable || !parts.toolAvailable()) {
        forget(SetupAssistantFlow::speakerModelsPendingKey);
        return;
    }
    const std::optional<nlohmann::json> stored = shared_.parts.defaults.object();
    // A missing pid becomes 0, which the test below refuses.
    const std::int64_t pid = assistantInteger(stored, speakerInstallPIDKey).value_or(0);
    const std::optional<std::int64_t> start = assistantInteger(stored, speakerInstallStartKey);
    const bool installShown = parts.speakerModelInstall && parts.speakerModelInstall().has_value();
    std::shared_ptr<TaskTimer> timer = assistantTimer(settings.timer, *shared_.parts.main);
    // Waiting needs a positive pid, a start value, a timer, no install message and a process that
    // still runs. If one is missing, the install starts right away: a stored pid of 4321 without a
    // start value, for example, goes straight to the last line.
    if (pid > 0 && start && timer && !installShown && SetupReopen::stillRuns(pid, *start)) {
        if (parts.setSpeakerModelInstall) parts.setSpeakerModelInstall(std::string(finishingDownloadMessage));
        app_.updateSettings();
        settings.refreshMeetingStartPanel();
        // Replaces an earlier wait, so that two of them do not both install once the download
        // ends.
        if (downloadWait_) downloadWait_->cancel();
        downloadWait_ = auren::launch(shared_.parts.main,
                                      assistantAwaitingDownload(app_.weak_from_this(), std::move(timer), pid, *start));
        return;
    }
    settings.installSpeakerModels(true);
}

void AppSetupAssistant::finishAwaitedDownload() {
    const SetupAssistantParts& parts = shared_.parts.setupAssistant;
    // The waiting message is removed before the install begins, so the new install does not start
    // under the old text.
    if (parts.setSpeakerModelInstall) parts.setSpeakerModelInstall(std::nullopt);
    shared_.hooks.settings.installSpeakerModels(true);
}

void AppSetupAssistant::resumeDeferredDictationSetup() {
    // A reference, so the later tests see the state as it is at that moment. Nothing happens
    // unless the wish to enable dictation after the speech model is stored.
    const DictationSwitchState& state = app_.dictationState();
    if (!assistantFlag(shared_.parts.defaults.object(), SetupAssistantFlow::enableAfterSpeechModelKey, false)) return;
    // These returns leave the wish stored, so a later call can try again once the languages, the
    // install or the session allow it.
    if (!app_.dictationLanguage().languageState().canResumeSetup() || state.installingAssets || state.enabling ||
        !state.session.allowsSetupEnable(true)) {
        return;
    }
    // Decides on new facts and not on those of the finish, since permissions and the model may
    // have changed in between.
    switch (flow.enable(facts())) {
        case SetupAssistantEnable::now:
            // The session is asked again because gathering the facts runs system hooks and may
            // probe the key after the first test.
            if (state.session.allowsSetupEnable(true)) shared_.hooks.enable ? shared_.hooks.enable() : app_.enable();
            return;
        case SetupAssistantEnable::afterSpeechModelInstall:
            app_.installAssets();
            return;
        case SetupAssistantEnable::alreadyOn:
        case SetupAssistantEnable::afterReopen:
        case SetupAssistantEnable::notPossible:
            return;
    }
}

// ---- The defaults ----

void AppSetupAssistant::store(std::string_view key, bool value) {
    // A failed write is logged and not thrown, so callers go on as if it had worked. None of them
    // may rely on reading the value back.
    try {
        shared_.parts.defaults.set(key, value);
    } catch (const std::exception&) {
        log_.error("Could not store %{public}s: %{public}s",
                   {std::string(key), errorDescription(std::current_exception())});
    }
}

void AppSetupAssistant::forget(std::string_view key) {
    // Like store(), it logs a failure and goes on; the old value can then still be there at the
    // next read.
    try {
        shared_.parts.defaults.remove(key);
    } catch (const std::exception&) {
        log_.error("Could not remove %{public}s: %{public}s",
                   {std::string(key), errorDescription(std::current_exception())});
    }
}

}  // namespace auren

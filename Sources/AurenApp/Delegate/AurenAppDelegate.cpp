/*
 * Builds the application delegate in two phases, runs its launch steps once, keeps the tray menu
 * in line with the dictation state, and ends the app through one tear-down. Control comes back in
 * through closures given to the dictation switch, the controller, the folder watcher and the tray
 * icon; they lock a weak pointer on each call. Many steps look at a hook first and use the
 * delegate's own part when it is empty. The switch's state is shared by pointer, so menu and
 * status card read the object the switch was given. A quit passes through quit, sometimes
 * replyToTerminate, and then tearDown.
 */
#include "AurenApp/Delegate/AurenAppDelegate.hpp"

#include <mutex>

#include <nlohmann/json.hpp>

#include "AurenApp/Delegate/AppMeetingStart.hpp"
#include "AurenApp/Delegate/AppMenus.hpp"
#include "AurenApp/Delegate/AppSetupAssistant.hpp"
#include "AurenApp/StatusItem/StatusItem.hpp"
#include "AurenAppModel/Shell/OverlayOpacity.hpp"
#include "AurenAudio/Dictation/DictationAudioWriter.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Dictation/DictationLanguage.hpp"
#include "AurenCore/DictationText/DictationSeams.hpp"
#include "AurenCore/Samples/DictationLevel.hpp"
#include "AurenCore/Vocabulary/RecognizerVocabulary.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingRecording.hpp"
#include "AurenStorage/UserStores/CorrectionsFile.hpp"

namespace auren {

namespace {

// The once-per-process start of the pending forgets (launch step 15).
std::once_flag pendingForgetsStarted;

// A phase that is not listed here counts as idle. The receive method tests the same three phases
// for Escape, so a new running phase has to be added in both places.
bool delegateDictationRuns(const DictationController& controller) {
    const DictationPhase phase = controller.status().phase;
    return phase == DictationPhase::preparing || phase == DictationPhase::listening ||
           phase == DictationPhase::finalizing;
}

}  // namespace

std::shared_ptr<AurenAppDelegate> AurenAppDelegate::make(AppParts parts, AppHooks hooks) {
    // The constructor is private and out of reach for std::make_shared, hence the plain new.
    auto delegate = std::shared_ptr<AurenAppDelegate>(new AurenAppDelegate(std::move(parts), std::move(hooks)));
    // weak_from_this is empty until a shared_ptr owns the object. Closures made inside the
    // constructor would hold an expired pointer and do nothing for good, so this step waits until
    // the line above is done.
    delegate->makeDictationControl();
    delegate->makeDictationSession();
    return delegate;
}

// Members are initialized in the order of their declaration, so shared_ and the references parts_
// and hooks_ are ready before the word list store and the sides use them. The sides receive the
// delegate while controller_, language_ and switch_ are still null, so their constructors must not
// reach for those.
AurenAppDelegate::AurenAppDelegate(AppParts parts, AppHooks hooks)
    : shared_{.parts = std::move(parts), .hooks = std::move(hooks)},
      wordListStore_(parts_.supportFolder / WordListStore::fileName, parts_.env.get()),
      mainWindow_(std::make_unique<AppMainWindow>(*this, shared_)),
      meetingSide_(std::make_unique<AppMeetingSide>(*this, shared_)),
      meetingStart_(std::make_unique<AppMeetingStart>(*this, shared_)),
      setupAssistant_(std::make_unique<AppSetupAssistant>(*this, shared_)),
      menus_(std::make_unique<AppMenus>(*this, shared_)) {
    switchState_->message = disabledMessage;
}

// Defined here because the header only forward-declares some of the types held by unique_ptr, and
// deleting them needs the complete types.
AurenAppDelegate::~AurenAppDelegate() = default;

// One context of closures serves both objects: the language side is made first, the switch is made
// with it, and the way back from the language side to the switch is set last.
void AurenAppDelegate::makeDictationControl() {
    const std::weak_ptr<AurenAppDelegate> weak = weak_from_this();
    // Lambdas without captures convert to the plain function pointer taken here. The locked
    // pointer also keeps the delegate alive until the step returns.
    const auto run = [weak](void (*step)(AurenAppDelegate&)) {
        return [weak, step] {
            if (const auto self = weak.lock()) step(*self);
        };
    };
    DictationContext context{
        .main = parts_.main,
        .defaults = parts_.defaults,
        .parts = parts_.dictation,
        .state = switchState_,
        .controller =
            [weak] {
                const auto self = weak.lock();
                // Launch step 3 fills controller_, so before that the caller gets null even though
                // the delegate exists.
                return self ? self->controller_ : nullptr;
            },
        .isBusy =
            [weak] {
                const auto self = weak.lock();
                return self && self->isBusy();
            },
        .vocabulary =
            [weak](const std::string& locale) {
                const auto self = weak.lock();
                if (!self) return std::vector<std::string>{};
                // The lists are read at the time of the call, so a reload is picked up without
                // renewing the context. The locale is the caller's, which need not be the current
                // one of the language side.
                return RecognizerVocabulary::dictation(self->wordList.terms(), self->corrections, locale);
            },
        .draftLanguage = [weak]() -> std::optional<std::string> {
            const auto self = weak.lock();
            return self ? self->hooks_.dictation.draftLanguage() : std::nullopt;
        },
        .rebuildMenu = run([](AurenAppDelegate& self) { self.rebuildMenu(); }),
        .updateSettings = run([](AurenAppDelegate& self) { self.updateSettings(); }),
        .showWhereToFix = run([](AurenAppDelegate& self) { self.showWhereToFix(); }),
        .resumeDeferredDictationSetup = run([](AurenAppDelegate& self) {
            if (self.hooks_.dictation.resumeDeferredDictationSetup) {
                self.hooks_.dictation.resumeDeferredDictationSetup();
            } else {
                self.setupAssistant_->resumeDeferredDictationSetup();
            }
        }),
        .languagesLoaded = run([](AurenAppDelegate& self) {
            // Both calls run, the hook first; here the hook adds to the delegate's own work
            // instead of replacing it.
            self.hooks_.dictation.languagesLoaded();
            self.meetingStart_->languagesLoaded();
        }),
        .refuseIfReplaced =
            [weak] {
                const auto self = weak.lock();
                // With the delegate gone the answer is true, the same as a refusal, whereas isBusy
                // above answers false in that case.
                return !self || self->hooks_.dictation.refuseIfReplaced();
            },
        .handleHotkey =
            [weak](HotkeyAction action) {
                if (const auto self = weak.lock()) self->hooks_.dictation.handleHotkey(action);
            },
        .endFixing = run([](AurenAppDelegate& self) { self.hooks_.dictation.endFixing(); }),
        .forgetTarget = run([](AurenAppDelegate& self) { self.target.reset(); }),
        .discardResult = run([](AurenAppDelegate& self) { self.hooks_.dictation.discardResult(); }),
        .hideOverlay = run([](AurenAppDelegate& self) { self.hooks_.hideOverlay(); }),
        .enableAccessibility =
            [weak](int pid) {
                if (const auto self = weak.lock()) self->hooks_.enableAccessibility(pid);
            },
    };
    // The context is still needed for the next call, which moves it away, and that call also needs
    // language_. The two lines cannot trade places.
    language_ = DictationLanguageControl::make(context);
    switch_ = DictationSwitch::make(std::move(context), language_);
    // The switch was just given the language side, so a strong pointer back to the switch could
    // make the two keep each other alive.
    language_->restartDictation = [weak = std::weak_ptr<DictationSwitch>(switch_)] {
        const auto dictation = weak.lock();
        if (!dictation) return;
        dictation->disable(true);
        dictation->enable();
    };
}

// Until the controller exists the answer is false and neither the hook nor the session is asked.
// Afterwards a fix that is still finishing keeps the app busy even when the phase is idle; in
// phase finalizing the answer is true without asking further.
bool AurenAppDelegate::isBusy() const {
    return controller_ && (delegateDictationRuns(*controller_) || hooks_.dictation.fixPipelineBusy() ||
                           (keys_ && keys_->fixPipelineFinishing()));
}

MainStatus AurenAppDelegate::mainStatus() const {
    const DictationSwitchState& state = *switchState_;
    // Enabling and installing assets are merged into one flag. With enabling false and
    // installingAssets true the card still gets true there, and only the message can tell the two
    // apart.
    return MainStatus::dictation(isBusy(), state.enabling || state.installingAssets, state.enabled, state.message);
}

// Launch step 20 comes here when the hook of the same name is empty.
void AurenAppDelegate::dictationSessionChanged(int interruption, bool suspending) {
    if (interruption == 0) {
        switch_->dictationSessionChanged(DictationSessionPolicy::Interruption::sleep, suspending);
    } else if (interruption == 1) {
        switch_->dictationSessionChanged(DictationSessionPolicy::Interruption::inactiveSession, suspending);
    }
}

void AurenAppDelegate::showWhereToFix() {
    // Visibility and refresh each choose between hook and assistant on their own, so setting just
    // one of the two hooks mixes two sources.
    const bool assistantShown = hooks_.dictation.setupAssistantVisible ? hooks_.dictation.setupAssistantVisible()
                                                                       : setupAssistant_->visible();
    if (assistantShown) {
        hooks_.dictation.updateSetupAssistant ? hooks_.dictation.updateSetupAssistant(false)
                                              : setupAssistant_->update(false);
        return;
    }
    // The window is opened first because updateSettings does nothing while it is hidden.
    showSetup();
    updateSettings();
}

// The order of the steps carries dependencies: the controller must exist before strings and taps
// are set on it, corrections and words must be loaded before step 7 derives strings from them, and
// the tray icon must be made before step 18 fills its menu.
void AurenAppDelegate::applicationDidFinishLaunching() {
    if (launched_) return;
    // Set before the steps rather than after them, so a call that arrives during the launch
    // returns as well.
    launched_ = true;
    // One snapshot serves the shortcut, the opacity and the enabled flag. A default changed by a
    // later launch step is not seen in step 23.
    const std::optional<nlohmann::json> stored = parts_.defaults.object();
    // 1. The appearance.
    mainWindow_->applyAppearance();
    // 2. The hold-to-talk key.
    shortcut = HotkeyChoices::fromStored(UserDefaults::stringIn(stored, HotkeyChoices::defaultsKey));
    // 3. The dictation controller.
    controller_ = parts_.makeController(ControllerRequest{
        .locale = language_->locale(),
        .startupTimeout = controllerStartupTimeout,
        .onUpdate =
            [weak = weak()](const DictationStatus& status) {
                if (const auto self = weak.lock()) self->receive(status);
            },
    });
    // 4. The overlay's opacity.
    overlayOpacity = OverlayOpacity::stored(stored);
    hooks_.setOverlayOpacity(overlayOpacity);
    // 5. The corrections.
    loadCorrections();
    // 6. The word list.
    loadWordList();
    // 7. The recognizer's contextual strings.
    controller_->contextualStrings = RecognizerVocabulary::dictation(wordList.terms(), corrections, language_->locale());
    // 8. The people's names.
    parts_.refreshPeopleNames();
    // 9. The seam terms.
    controller_->seamTerms = [weak = weak()] {
        // Terms are gathered on each call and so follow later reloads, unlike the contextual
        // strings of step 7, which are a stored result that has to be set again.
        const auto self = weak.lock();
        if (!self) return std::vector<std::string>{};
        return DictationSeams::terms(self->wordList.terms(), self->corrections, self->parts_.peopleNames());
    };
    // 10. The support folder's watcher.
    correctionsWatcher = parts_.watchFolder(parts_.supportFolder, [weak = weak()] {
        // The callback does not say which file changed, so both lists are checked.
        const auto self = weak.lock();
        if (!self) return;
        self->reloadCorrectionsIfChanged();
        self->refreshWordList();
    });
    // 11. Once now.
    reloadCorrectionsIfChanged();
    // Together with the line above, catches a file saved after the reads of steps 5 and 6 but
    // before the watcher started.
    refreshWordList();
    // 12. The frame tap: the overlay's level and the history's audio.
    controller_->frameTap = [weak = weak()](const UUID& id, const PCMFrame& frame) {
        const auto self = weak.lock();
        if (!self) return;
        // The level is computed only while the overlay shows it.
        if (self->hooks_.overlayLevelShown()) self->hooks_.addOverlayLevel(DictationLevel::level(frame.samples()));
        // The id must match, so a late frame of one dictation does not end up in the audio of
        // another. A pair without a writer is passed over.
        if (self->historyAudio && self->historyAudio->first == id && self->historyAudio->second) {
            self->historyAudio->second->append(frame);
        }
    };
    // 13. The history.
    parts_.history.setHandlers(
        [weak = weak()] {
            if (const auto self = weak.lock()) self->hooks_.historyChanged();
        },
        [weak = weak()](const std::string& problem) {
            if (const auto self = weak.lock()) self->hooks_.showHistoryProblem(problem);
        });
    // The handlers are set before the start, so a problem that comes up while starting can already
    // be shown.
    parts_.history.start();
    // 14. The reading list.
    hooks_.startReadings();
    // 15. The pending forgets, once per process, off the main thread.
    std::call_once(pendingForgetsStarted, [this] { parts_.offMain(hooks_.resumePendingForgetsOnce); });
    // 16. The dictation languages, as a task of the main executor.
    parts_.main->post([weak = weak()] {
        // The delegate may be gone by the time the posted job runs, so it is locked inside the
        // job.
        const auto self = weak.lock();
        if (!self) return;
        if (self->hooks_.loadLanguages) {
            self->hooks_.loadLanguages();
        } else {
            self->language_->startLoadingLanguages();
        }
    });
    // 17. The status item, whose menu's opening and closing the meeting side
    // follows.
    statusItem_ = parts_.makeStatusItem();
    if (statusItem_) {
        statusItem_->setMenuVisibilityHandler([weak = weak()](bool open) {
            const auto self = weak.lock();
            if (!self) return;
            open ? self->meetingSide_->menuWillOpen() : self->meetingSide_->menuDidClose();
            self->hooks_.dictation.menuVisibilityChanged(open);
        });
        // A click of the icon itself reopens the main window.
        statusItem_->setReopenHandler([weak = weak()] {
            if (const auto self = weak.lock()) self->mainWindow_->applicationShouldHandleReopen();
        });
    }
    // 18. The status menu.
    rebuildMenu();
    // 19. The main menu bar.
    if (hooks_.installMainMenu) {
        // Whether updates are available is worked out once, here; whether the app is busy is
        // passed as a closure and can be asked again later.
        hooks_.installMainMenu(hooks_.updatesAvailable ? hooks_.updatesAvailable() : menus_->updates().available(),
                               [weak = weak()] {
                                   const auto self = weak.lock();
                                   return self ? self->isBusy() : false;
                               });
    } else {
        menus_->installMainMenu();
    }
    // 20. Session interruptions.
    for (ObserverToken& token : hooks_.observeSessionChanges([weak = weak()](int interruption, bool suspending) {
             const auto self = weak.lock();
             if (!self) return;
             if (self->hooks_.dictationSessionChanged) {
                 self->hooks_.dictationSessionChanged(interruption, suspending);
             } else {
                 self->dictationSessionChanged(interruption, suspending);
             }
         })) {
        // Kept until the tear-down clears the list.
        observers.push_back(std::move(token));
    }
    // 21. Another application became active: handled in a main-executor job
    // after the notification's own handler returns.
    observers.push_back(hooks_.observeAppActivation([weak = weak(), main = parts_.main](int pid) {
        // The job takes the weak pointer, so waiting in the queue does not keep the delegate
        // alive. Whether a dictation is busy is therefore judged when the job runs, not when the
        // notification came.
        main->post([weak, pid] {
            if (const auto self = weak.lock()) self->applicationActivated(pid);
        });
    }));
    // 22. The meetings.
    meetingSide_->setUpMeetings();
    // Runs in addition to the meeting side's own set-up, not in place of it.
    hooks_.setUpMeetings();
    // 23. The setup assistant's resumed work.
    const std::optional<nlohmann::json> enabledValue = UserDefaults::valueIn(stored, "dictationEnabled");
    // Only a stored boolean true counts. A missing key gives false, and so does the number 1 or
    // the text "true"; testing the type first keeps get from throwing on them.
    const bool dictationEnabled = enabledValue && enabledValue->is_boolean() && enabledValue->get<bool>();
    hooks_.resumeSetupAssistantWork ? hooks_.resumeSetupAssistantWork(dictationEnabled)
                                    : setupAssistant_->resumeWork(dictationEnabled);
    // 24. What the launch shows.
    const AssistantLaunchChoice shown = hooks_.setupAssistantLaunch ? hooks_.setupAssistantLaunch(dictationEnabled)
                                                                    : setupAssistant_->launch(dictationEnabled);
    switch (shown) {
        case AssistantLaunchChoice::assistant:
        case AssistantLaunchChoice::verify:
            hooks_.showSetupAssistant ? hooks_.showSetupAssistant(shown == AssistantLaunchChoice::verify)
                                      : setupAssistant_->show(shown == AssistantLaunchChoice::verify);
            // Dictation is switched on beside the assistant too when the stored flag is true;
            // otherwise the assistant stands alone.
            if (dictationEnabled) hooks_.enable ? hooks_.enable() : enable();
            break;
        case AssistantLaunchChoice::markDone:
        case AssistantLaunchChoice::normal:
            // Both choices act alike here: with the flag true the main window opens and dictation
            // is switched on, with false the user lands on Settings.
            if (dictationEnabled) {
                mainWindow_->openMainWindowAtLaunch();
                hooks_.enable ? hooks_.enable() : enable();
            } else {
                showSetup();
                updateSettings();
            }
            break;
    }
    // 25. The update checker.
    hooks_.startUpdates ? hooks_.startUpdates() : menus_->startUpdates();
}

void AurenAppDelegate::loadCorrections() {
    try {
        corrections = CorrectionsFile::load(parts_.supportFolder / "corrections.json", parts_.env.get());
    } catch (const std::exception&) {
        // Records that the empty list below does not stand for the file's contents, which matters
        // to code that would write the list back over a file the user may still repair.
        correctionsWritable = false;
        corrections = CorrectionList();
        // This is the switch's shared message, so the text replaces the disabled notice set in the
        // constructor and reaches the menu and the status card.
        message = correctionsUnreadableMessage;
        appLog_.error("Could not read corrections.json: %{private}s", {errorDescription(std::current_exception())});
    }
}

void AurenAppDelegate::loadWordList() {
    if (hooks_.words.load) {
        hooks_.words.load();
        return;
    }
    // The stamp is taken before the read. If the file is saved in between, the older stamp stays
    // behind and the next refresh reads again; a stamp taken after the read would hide that save.
    const std::optional<WordListStore::Stamp> stamp = wordListStore_.stamp();
    try {
        wordList = wordListStore_.load();
        wordListStamp = stamp;
        wordListProblem.reset();
    } catch (const std::exception&) {
        wordList = WordList();
        wordListStamp = stamp;
        // This text is more than a notice: while it is set, refreshWordList reads the file again
        // even if the stamp has not changed.
        wordListProblem = "Could not read words.json: " + errorDescription(std::current_exception()) +
                          " The word list is off until it is fixed or removed.";
    }
}

void AurenAppDelegate::refreshWordList() {
    if (hooks_.words.refresh) {
        hooks_.words.refresh();
        return;
    }
    // Skips the read only when the last load succeeded and the stamp is equal. With stamp A kept
    // and A on disk it returns; with B on disk, or after a failed load, it loads again.
    if (!wordListProblem && wordListStore_.stamp() == wordListStamp) return;
    loadWordList();
    // The controller holds strings derived from the old list, so they are renewed after the load.
    updateDictationVocabulary();
}

// A meeting can be started from the status menu: meetings can be recorded
// and none is starting, recording or being saved.
static bool statusMenuMeetingCanStart(const MeetingAppState& state) {
    if (!state.controller) return false;
    // Meetings are available but no recording object exists yet, so nothing can be in the way.
    if (!state.recording) return true;
    const MeetingState now = state.recording->state();
    // A failed recording does not block the next one; every state besides these two does.
    return now.is<MeetingState::Idle>() || now.is<MeetingState::Failed>();
}

void AurenAppDelegate::rebuildMenu() {
    if (hooks_.rebuildMenu) {
        hooks_.rebuildMenu();
        return;
    }
    if (!statusItem_) return;
    const DictationSwitchState& state = *switchState_;
    const bool busy = isBusy();
    const auto [keptText, keptOriginal] = hooks_.dictation.keptResult();
    const auto action = [weak = weak()](void (*step)(AurenAppDelegate&)) {
        return [weak, step] {
            if (const auto self = weak.lock()) step(*self);
        };
    };
    // A snapshot, so a change of state shows up only after another rebuild. An action that cannot
    // be taken now is an empty function instead of a callback that refuses. The status line is
    // left out only when dictation is on and at rest: enabled and busy shows it, enabled and idle
    // does not.
    const StatusMenuRequest request{
        .meetingItems = meetings().recording ? meetingSide_->addMeetingItems() : hooks_.dictation.meetingMenuItems(),
        .showsStatusLine = !state.enabled || state.enabling || state.installingAssets || busy,
        .message = state.message,
        .busy = busy,
        .hasResult = !keptText.empty(),
        .hasOriginal = !keptOriginal.empty(),
        .readAloudItem = hooks_.dictation.readAloudMenuItem(),
        .startMeeting = statusMenuMeetingCanStart(meetings())
                            ? action([](AurenAppDelegate& self) { self.meetingStart().startMeetingRecording(); })
                            : std::function<void()>(),
        // While dictation is being switched on there is nothing to switch.
        .switchDictation = state.enabling ? std::function<void()>()
                                          : action([](AurenAppDelegate& self) { self.performSetup(SetupAction::dictation); }),
        .dictationOn = state.enabled,
        .cancelDictation = action([](AurenAppDelegate& self) { self.hooks_.dictation.cancelDictation(); }),
        .copyResult = action([](AurenAppDelegate& self) { self.hooks_.dictation.copyResult(); }),
        .copyOriginal = action([](AurenAppDelegate& self) { self.hooks_.dictation.copyOriginal(); }),
        .openMainWindow = action([](AurenAppDelegate& self) {
            if (self.hooks_.dictation.openMainWindow) {
                self.hooks_.dictation.openMainWindow();
            } else {
                self.mainWindow_->showMainWindowFromMenu();
            }
        }),
        .quit = action([](AurenAppDelegate& self) { self.quit(); }),
    };
    statusItem_->showItems(StatusMenu::items(request));
    statusItem_->setToolTip(StatusMenu::toolTip(
        meetings().recording ? meetingSide_->meetingToolTip() : hooks_.dictation.meetingToolTip(), state.message));
    // The hook comes first; while a recording object exists, the meeting side then applies its own
    // appearance after it.
    hooks_.dictation.updateStatusItem();
    if (meetings().recording) meetingSide_->updateStatusItemAppearance();
    updateSettings();
    hooks_.dictation.updateSetupAssistant ? hooks_.dictation.updateSetupAssistant(false)
                                          : setupAssistant_->update(false);
}

void AurenAppDelegate::receive(const DictationStatus& status) {
    // The session hears of the status before the hook at the end does, so code run by that hook
    // finds the session and the Escape handling up to date.
    if (keys_) keys_->noteStatus(status);
    // Escape cancels while a session is active.
    switch_->setSessionActive(status.phase == DictationPhase::preparing || status.phase == DictationPhase::listening ||
                              status.phase == DictationPhase::finalizing);
    hooks_.receiveStatus(status);
}

// When focus moves during a dictation or its fix, the target is dropped and a reason is kept, so
// the text meant for the earlier application is not tied to the new one.
void AurenAppDelegate::applicationActivated(int pid) {
    if (enabled && pid != 0) hooks_.enableAccessibility(pid);
    if (isBusy()) {
        target.reset();
        targetMoved = true;
        insertionBlockReason = activeAppChangedReason;
    }
}

// The reading side is asked first, and its refusal ends the matter without asking the meeting
// side. From the meeting side, now and later go to the caller unchanged; on either refusal the
// wish to reopen is cleared.
TerminateReply AurenAppDelegate::applicationShouldTerminate() {
    if (!hooks_.readingShouldTerminate()) {
        reopenAfterQuit = false;
        return TerminateReply::cancel;
    }
    const TerminateReply meeting = hooks_.meetingShouldTerminate();
    if (meeting != TerminateReply::cancel) return meeting;
    reopenAfterQuit = false;
    // The reading side had already agreed at this point, so it has to hear that the quit is off.
    // In the branch above it refused by itself.
    hooks_.readingQuitCancelled();
    return TerminateReply::cancel;
}

// Work that could start something new is stopped before the things it would act on: tasks first,
// then the history, the keys, the dictation, the observers and the overlay.
void AurenAppDelegate::applicationWillTerminate() {
    // 1. The one self-reopen.
    if (reopenAfterQuit) hooks_.reopenOnceExited ? hooks_.reopenOnceExited() : setupAssistant_->reopenOnceExited();
    // 2. The delegate's own tasks: the enable attempt and the microphone
    // request, the Settings refresh, the speech model's install and the
    // setup assistant's refresh and wait.
    switch_->cancelTasks();
    setupAssistant_->stopTasks();
    if (setupRefreshTask) setupRefreshTask->cancel();
    setupRefreshTask.reset();
    if (assetTask) assetTask->cancel();
    // 3. The natural-voice helpers, for good.
    hooks_.stopNaturalVoiceHelpers();
    // 4. The history: its daily sweep, then at most 5 s for its writes.
    parts_.history.stop();
    // The result only decides what is logged; the quit goes on in all three cases.
    switch (parts_.history.flush(historyFlushTimeout)) {
        case DictationHistoryService::FlushResult::written:
            break;
        case DictationHistoryService::FlushResult::failed:
            appLog_.error("Quitting after a history write failed");
            break;
        case DictationHistoryService::FlushResult::timedOut:
            appLog_.error("Quit before the history's last change was written");
            break;
    }
    // 5. The hot-key monitor.
    hooks_.stopHotkeyMonitor();
    switch_->stopWatching();
    // 6. The current dictation.
    if (controller_) controller_->cancel();
    // 7. The observers.
    observers.clear();
    // 8. The overlay.
    hooks_.hideOverlay();
}

void AurenAppDelegate::quit() {
    // While an earlier quit waits for its answer or the tear-down runs, another request is dropped
    // and no side is asked twice.
    if (terminating_) return;
    switch (applicationShouldTerminate()) {
        case TerminateReply::cancel:
            return;
        case TerminateReply::later:
            // Marks the quit as pending; replyToTerminate acts only while this is set.
            terminating_ = true;
            return;
        case TerminateReply::now:
            tearDown();
            return;
    }
}

void AurenAppDelegate::replyToTerminate(bool shouldTerminate) {
    // An answer that no quit is waiting for is ignored.
    if (!terminating_) return;
    // Cleared before the branch, so after a refusal the user can quit again; tearDown sets it
    // anew.
    terminating_ = false;
    if (shouldTerminate) {
        tearDown();
    } else {
        // A quit held and then refused is no reopen: a later quit must not
        // open the app again.
        reopenAfterQuit = false;
    }
}

void AurenAppDelegate::tearDown() {
    // Set first, so a quit requested from within the steps below returns at once. The event loop
    // is left last, after the steps have run.
    terminating_ = true;
    applicationWillTerminate();
    parts_.exitLoop();
}

}  // namespace auren

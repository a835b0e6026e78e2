/*
 * Gathers everything Settings shows into one snapshot, carries out its actions, and reads the
 * corrections file again when asked. Actions that flip a stored flag write it and then call
 * `updateSettings`, which builds a new snapshot for a visible pane; a loop started by
 * `startSettingsRefresh` does the same about once a second. Installing the speech model runs as
 * its own task, guarded by a flag in the shared dictation state. Many steps go to a hook first
 * when one is set and to the delegate's own way otherwise.
 */
#include <chrono>
#include <exception>
#include <string>

#include <nlohmann/json.hpp>

#include <QMainWindow>

#include "AurenApp/Delegate/AppSetupAssistant.hpp"
#include "AurenApp/Delegate/AurenAppDelegate.hpp"
#include "AurenApp/MainWindow/MainWindowController.hpp"
#include "AurenApp/Settings/SettingsPane.hpp"
#include "AurenAppModel/Shell/MainWindowLaunch.hpp"
#include "AurenAppModel/Shell/OverlayOpacity.hpp"
#include "AurenAppModel/Shell/UpdateCheckConsent.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Dictation/DictationLanguage.hpp"
#include "AurenCore/Vocabulary/RecognizerVocabulary.hpp"
#include "AurenApp/MainWindow/Corrections/CorrectionsPane.hpp"
#include "AurenMeeting/Live/Launch/MeetingScreenPreference.hpp"
#include "AurenStorage/UserStores/CorrectionsFile.hpp"

// The delegate's Settings side: the snapshot Settings shows, its refresh
// while Settings is on screen, the Settings actions, the hold-to-talk key's
// change, the speech model's install, the dictation vocabulary and taking a
// changed corrections file into use.
namespace auren {

namespace {

constexpr const char* shortcutChangedPrefix = "Disabled \u2014 shortcut: ";

// A stored flag, `fallback` when unset or not a Boolean.
bool settingsFlag(const std::optional<nlohmann::json>& stored, std::string_view key, bool fallback) {
    const std::optional<nlohmann::json> value = UserDefaults::valueIn(stored, key);
    // The type is tested before the value is read, so a stored string "true" gives the fallback
    // and not an exception.
    return value && value->is_boolean() ? value->get<bool>() : fallback;
}

// The fillers removed in the language of `locale`; none without a list.
std::optional<std::string> settingsFillerExamples(const std::string& locale) {
    // Cuts at the first hyphen or underscore: "en-US" and "en_US" both give "en". Without either,
    // `find_first_of` gives `npos` and the whole text is kept.
    const std::string language = locale.substr(0, locale.find_first_of("-_"));
    if (language == "en") return "um, uh, ah, erm, hmm";
    if (language == "fr") return "euh, heu, hum, hmm, bah";
    return std::nullopt;
}

// Stores the opposite of the flag under `key` (read with `fallback`).
void settingsToggle(const UserDefaults& defaults, std::string_view key, bool fallback, const Log& log) {
    try {
        // Reads and flips within one update. For an unset key with a fallback of true, the current
        // value counts as true and false is stored; the next call stores true. A stored value that
        // is not a Boolean is replaced the same way.
        defaults.update(key, [fallback](std::optional<nlohmann::json> value) -> std::optional<nlohmann::json> {
            const bool current = value && value->is_boolean() ? value->get<bool>() : fallback;
            return nlohmann::json(!current);
        });
    } catch (const std::exception&) {
        // A failed write is only logged. Callers read the defaults again for their refresh, so
        // Settings goes back to the stored value.
        log.error("Could not store a setting: %{public}s", {errorDescription(std::current_exception())});
    }
}

// Runs until it is cancelled or the delegate is gone. The delegate is held only inside the inner
// block and never across the sleep, so the loop does not prolong its life by up to a second.
Task<void> settingsRefreshing(std::weak_ptr<AurenAppDelegate> weak, std::shared_ptr<TaskTimer> timer) {
    for (;;) {
        if ((co_await currentToken()).stop_requested()) co_return;
        {
            const auto self = weak.lock();
            if (!self) co_return;
            self->updateSettings();
        }
        // An interrupted sleep only leads to the cancellation test.
        co_await sleepFor(timer, std::chrono::seconds(1));
    }
}

// Loads the languages, installs the model for the language then chosen, and reports the end to the
// language control. The delegate is locked afresh after each wait and not held during one. Each
// way out that still finds a delegate clears `installingAssets`; otherwise `installAssets` would
// refuse every later try.
Task<void> settingsInstallingAssets(std::weak_ptr<AurenAppDelegate> weak, SpeechService speech) {
    // Lets the task be made while the delegate is locked but awaited after the lock has ended.
    std::optional<Task<void>> loading;
    if (const auto self = weak.lock()) {
        loading.emplace(self->dictationLanguage().loadLanguages());
    } else {
        co_return;
    }
    co_await std::move(*loading);
    std::string locale;
    SpeechBackend backend{};
    std::string name;
    // Read before the delegate is locked, so no strong pointer is held over this `co_await`.
    const bool cancelledEarly = (co_await currentToken()).stop_requested();
    {
        const auto self = weak.lock();
        if (!self) co_return;
        if (cancelledEarly) {
            self->dictationState().installingAssets = false;
            co_return;
        }
        // Chosen only now, once the languages are loaded, and kept in locals. The install and its
        // closing report therefore speak of the same language, backend and name even if the choice
        // changes meanwhile.
        locale = self->dictationLanguage().locale();
        backend = self->dictationLanguage().backend(locale);
        name = self->dictationLanguage().displayName(locale);
        self->message = "Installing the speech model for " + name + " \u2014 this may download the model";
        self->rebuildMenu();
    }
    std::exception_ptr failure;
    try {
        // The install runs on a worker with copies of its arguments, away from the main queue. The
        // worker's stop token is passed on so that the install can end early.
        co_await offload([speech, locale, backend](std::stop_token token) {
            speech.installAssets(locale, backend, token);
        });
    } catch (...) {
        // Kept for later because C++ allows no `co_await` inside a handler, and the cancellation
        // state is still to be read.
        failure = std::current_exception();
    }
    const bool cancelled = (co_await currentToken()).stop_requested();
    const auto self = weak.lock();
    if (!self) co_return;
    self->dictationState().installingAssets = false;
    // A failure is reported even after a cancellation, with `cancelled` passed along so the two
    // can be told apart. A cancelled install that threw nothing only gets the menu rebuilt.
    if (failure) {
        self->dictationLanguage().finishDictationModelInstallFailure(failure, locale, backend, cancelled);
    } else if (!cancelled) {
        self->dictationLanguage().finishDictationModelInstall(locale, backend, name);
    } else {
        self->rebuildMenu();
    }
}

}  // namespace

// A set hook replaces the whole refresh, including the test for a visible window.
void AurenAppDelegate::updateSettings() {
    if (hooks_.updateSettings) {
        hooks_.updateSettings();
        return;
    }
    MainWindowController* const window = mainWindow();
    // With no window, or a hidden one, the snapshot is not built, which keeps the refresh loop
    // cheap.
    if (!window || !window->window()->isVisible()) return;
    window->updateStatus(mainStatus());
    // The snapshot is made only when Settings is the pane on show; on other panes only the
    // window's status is updated.
    if (SettingsPane* const pane = SettingsPane::current(*window)) pane->update(setupState());
}

// Collects the snapshot without changing anything. Hooks called here without a test, such as
// `speakerModels` and `history`, must be set before the first call.
SetupState AurenAppDelegate::setupState() const {
    // Read once, so the flags taken from `stored` belong to the same moment even if the defaults
    // change meanwhile.
    const std::optional<nlohmann::json> stored = parts_.defaults.object();
    const DictationSwitchState& state = *switchState_;
    const SettingsHooks& settings = hooks_.settings;
    const DictationParts& system = parts_.dictation;
    const bool busy = isBusy();
    const std::string dictationLocale = language_->locale();
    const SettingsHooks::SpeakerModels speakers = settings.speakerModels();
    const SettingsHooks::DeepTranscription deep = settings.deepTranscription();
    const SettingsHooks::History history = settings.history();
    const std::vector<std::string> preferred = DictationLanguage::preferredLanguages(system.environment);
    // The language the names of the locale groups are shown in: the first preferred one, or
    // English when the environment names none.
    const std::string shownIn = preferred.empty() ? std::string("en") : DictationLanguage::identifier(preferred.front());
    // Three answers are possible: on, off, or empty when no updater can tell. Empty falls back to
    // the stored flag further down, and that is false when unset.
    const std::optional<bool> updater = settings.updaterChecksAutomatically
                                            ? settings.updaterChecksAutomatically()
                                            : menus_->updates().runningChecksAutomatically();
    SetupState made;
    made.microphone = system.microphonePermission ? system.microphonePermission() : "unknown";
    made.accessibility = system.accessibilityTrusted && system.accessibilityTrusted();
    made.inputMonitoring = settings.inputMonitoringAllowed();
    made.inputMonitoringNeeded = settingsFlag(stored, DictationSwitch::needsInputMonitoringKey, false);
    made.systemAudio = settings.systemAudioAllowed();
    made.recordSystemAudio = settingsFlag(stored, "meetingRecordSystemAudio", true);
    made.screenCaptureDefault = MeetingScreenPreference::enabled(parts_.defaults);
    made.assets = language_->languageState().assetStatus;
    made.installingAssets = state.installingAssets;
    made.dictationEnabled = state.enabled;
    made.enabling = state.enabling;
    made.busy = busy;
    made.shortcutTitle = DictationSwitch::shortcutTitle(state.shortcut);
    made.shortcut = state.shortcut;
    // The same conditions `changeShortcut` tests, so the control is offered only when a change
    // would be accepted.
    made.shortcutChangeable = !busy && !state.enabling;
    made.removeFillers = settingsFlag(stored, "removeFillers", true);
    made.showPreview = settingsFlag(stored, "showPreview", true);
    made.previewOpacity = OverlayOpacity::stored(stored);
    made.message = state.message;
    made.speakerModels = speakers.status;
    made.speakerModelsDetail = speakers.detail;
    made.speakerModelsBusy = speakers.busy;
    made.deepTranscriptionModel = deep.model;
    made.deepTranscriptionDetail = deep.detail;
    made.deepTranscriptionEnabled = deep.enabled;
    made.meetingSummaries = settings.meetingSummaries();
    made.meetingSummariesUnavailable = settings.meetingSummariesUnavailable();
    // The fallback has to match the one `performSetup` toggles with. Unset, this flag shows as off
    // and the first click stores true; a toggle with a fallback of true would store false, and the
    // click would seem to do nothing.
    made.aiFix = settingsFlag(stored, "aiFixMisheard", false);
    made.aiFixUnavailable = settings.aiFixUnavailable(dictationLocale);
    made.spokenCode = settingsFlag(stored, "spokenCode", true);
    made.spokenCodeBackticks = settingsFlag(stored, "spokenCodeBackticks", true);
    made.locale = dictationLocale;
    made.localeGroups = language_->languageState().dictationGroups(shownIn);
    // Also locked during a model install, as that install is under way for one chosen language.
    made.localeChangeable = !busy && !state.enabling && !state.installingAssets;
    made.fillerExamples = settingsFillerExamples(dictationLocale);
    made.historyRetention = history.retention;
    made.historyCount = history.keptCount;
    made.historyUnreadable = history.unreadable;
    made.historyKeepsAudio = history.keepsAudio;
    made.historyAudioBytes = history.audioBytes;
    made.openWindowAtLaunch = settingsFlag(stored, MainWindowLaunch::openAtLaunchKey, true);
    made.appearance = AppearanceChoice::saved(UserDefaults::stringIn(stored, AppearanceChoice::key));
    made.updatesAvailable = hooks_.updatesAvailable ? hooks_.updatesAvailable() : menus_->updates().available();
    made.checkUpdatesAutomatically =
        updater ? *updater : settingsFlag(stored, UpdateCheckConsent::automaticChecksKey, false);
    made.naturalVoices = settings.naturalVoices();
    made.readSelection = settings.readSelection();
    return made;
}

// Called again, it replaces the running loop and does not add a second one.
void AurenAppDelegate::startSettingsRefresh() {
    // 1. The languages, when none are known yet.
    const bool languagesKnown = language_->languageState().locales.has_value();
    if (!languagesKnown && !language_->languageState().languageTask) {
        language_->startLoadingLanguages();
    }
    // 2. and 3. The speech model and the speaker models checked again.
    language_->refreshAssetState();
    hooks_.settings.refreshSpeakerModels();
    // 4. The loop, replacing the one before.
    if (setupRefreshTask) setupRefreshTask->cancel();
    // Let go before a timer is looked for, so if none is found no cancelled task stays behind
    // here.
    setupRefreshTask.reset();
    std::shared_ptr<TaskTimer> timer = hooks_.settings.timer;
    // Without a timer from the hooks, the worker pool's is used. If there is no pool either,
    // Settings gets no regular refresh and the log says so.
    if (!timer && parts_.main->workers() != nullptr) timer = parts_.main->workers()->timer();
    if (!timer) {
        appLog_.error("Settings are not refreshed: the app has no timer");
        return;
    }
    setupRefreshTask = launch(parts_.main, settingsRefreshing(weak(), std::move(timer)));
}

// Carries out one Settings action; every case returns by itself. Cases that write a flag refresh
// Settings here, while those handed to a hook leave that to the hook.
void AurenAppDelegate::performSetup(SetupAction action) {
    const UserDefaults& defaults = parts_.defaults;
    SettingsHooks& settings = hooks_.settings;
    switch (action) {
        case SetupAction::microphone: {
            const std::string permission =
                parts_.dictation.microphonePermission ? parts_.dictation.microphonePermission() : "unknown";
            // The system can be asked only while the user has not yet decided. After a yes or a
            // no, the privacy settings are opened instead.
            if (permission == "notDetermined") {
                switch_->requestMicrophone();
            } else {
                switch_->openPrivacySettings(DictationSwitch::microphonePane);
            }
            return;
        }
        case SetupAction::accessibility:
        case SetupAction::inputMonitoring:
        case SetupAction::systemAudio:
            // The display's extensions and the sound server are asked again;
            // there is nobody to prompt.
            updateSettings();
            return;
        case SetupAction::assets:
            installAssets();
            return;
        case SetupAction::dictation:
            if (!enabled) {
                hooks_.enable ? hooks_.enable() : enable();
                return;
            }
            try {
                // Forgotten before dictation is turned off, so a stored wish to enable it after
                // the model's install does not outlive the user's choice. If that fails, dictation
                // is still turned off.
                defaults.remove(DictationLanguageControl::enableAfterSpeechModelKey);
            } catch (const std::exception&) {
                appLog_.error("Could not forget the wish to enable dictation: %{public}s",
                              {errorDescription(std::current_exception())});
            }
            disable(true);
            return;
        case SetupAction::toggleFillers:
            settingsToggle(defaults, "removeFillers", true, appLog_);
            updateSettings();
            return;
        case SetupAction::togglePreview:
            settingsToggle(defaults, "showPreview", true, appLog_);
            // The flag is read back and not assumed, so a failed store leaves the overlay up. It
            // also stays while it shows something that needs attention.
            if (!settingsFlag(defaults.object(), "showPreview", true) && !settings.overlayShowsAttention()) {
                hooks_.hideOverlay();
            }
            updateSettings();
            return;
        case SetupAction::speakerModels:
            settings.installSpeakerModels(false);
            return;
        case SetupAction::toggleAIFix:
            settingsToggle(defaults, "aiFixMisheard", false, appLog_);
            updateSettings();
            return;
        case SetupAction::toggleRecordSystemAudio:
            settingsToggle(defaults, "meetingRecordSystemAudio", true, appLog_);
            // Two start panels may show this setting, one behind the hook and one of the
            // delegate's own, and both are refreshed before Settings.
            settings.refreshMeetingStartPanel();
            meetingStart_->refreshStartPanel();
            updateSettings();
            return;
        case SetupAction::people:
            mainWindowController().show(MainSection::people, true);
            updateSettings();
            return;
        case SetupAction::clearHistory:
            settings.confirmClearHistory();
            return;
        case SetupAction::setupAssistant:
            hooks_.showSetupAssistant ? hooks_.showSetupAssistant(false) : setupAssistant_->show(false);
            return;
        case SetupAction::toggleHistoryAudio:
            settings.changeKeepsHistoryAudio(!settings.history().keepsAudio);
            return;
        case SetupAction::toggleSpokenCode:
            settingsToggle(defaults, "spokenCode", true, appLog_);
            updateSettings();
            return;
        case SetupAction::toggleSpokenCodeBackticks:
            settingsToggle(defaults, "spokenCodeBackticks", true, appLog_);
            updateSettings();
            return;
        case SetupAction::toggleOpenWindowAtLaunch:
            settingsToggle(defaults, MainWindowLaunch::openAtLaunchKey, true, appLog_);
            updateSettings();
            return;
        case SetupAction::toggleMeetingScreenCapture:
            try {
                // Goes through `MeetingScreenPreference` for both reading and writing, so its
                // exceptions are caught here and not in `settingsToggle`.
                MeetingScreenPreference::set(!MeetingScreenPreference::enabled(defaults), defaults);
            } catch (const std::exception&) {
                appLog_.error("Could not store a setting: %{public}s", {errorDescription(std::current_exception())});
            }
            updateSettings();
            return;
        case SetupAction::deepTranscriptionModel:
            settings.installDeepTranscriptionModel();
            return;
        case SetupAction::toggleDeepTranscription:
            settings.toggleDeepTranscription();
            return;
        case SetupAction::naturalVoicesEnglish:
        case SetupAction::naturalVoicesFrench:
        case SetupAction::pronunciations:
        case SetupAction::readSelection:
            settings.performReadingSetup(action);
            return;
        case SetupAction::toggleMeetingSummaries:
            settings.toggleMeetingSummaries();
            return;
        case SetupAction::accessibilitySettings:
            switch_->openPrivacySettings("Privacy_Accessibility");
            return;
        case SetupAction::inputMonitoringSettings:
            switch_->openPrivacySettings("Privacy_ListenEvent");
            return;
        case SetupAction::systemAudioSettings:
            switch_->openPrivacySettings("Privacy_ScreenCapture");
            return;
        case SetupAction::toggleUpdateChecks: {
            // Finds the current value in the same order as `setupState`, so the click flips
            // exactly what Settings shows.
            const std::optional<bool> running = settings.updaterChecksAutomatically
                                                    ? settings.updaterChecksAutomatically()
                                                    : menus_->updates().runningChecksAutomatically();
            const bool current =
                running ? *running : settingsFlag(defaults.object(), UpdateCheckConsent::automaticChecksKey, false);
            if (settings.setChecksAutomatically) {
                settings.setChecksAutomatically(!current);
            } else {
                menus_->updates().setChecksAutomatically(!current);
            }
            updateSettings();
            return;
        }
    }
}

// Refused when the choice is unchanged or while dictation is busy or being enabled; the refresh
// then puts the old choice back on show.
void AurenAppDelegate::changeShortcut(HotkeyChoice choice) {
    if (choice == shortcut || isBusy() || switchState_->enabling) {
        updateSettings();
        return;
    }
    // Noted first, because dictation is turned off next and must come back only if it was on.
    const bool wasOn = enabled;
    // Turned off while `shortcut` still names the old key, so the old key is let go before the new
    // one is taken up.
    disable(true);
    shortcut = choice;
    try {
        // If this fails, the new key is still used in this run, but the stored choice stays the
        // old one.
        parts_.defaults.set(HotkeyChoices::defaultsKey, std::string(HotkeyChoices::rawValue(choice)));
    } catch (const std::exception&) {
        appLog_.error("Could not store the shortcut: %{public}s", {errorDescription(std::current_exception())});
    }
    if (wasOn) {
        hooks_.enable ? hooks_.enable() : enable();
        return;
    }
    message = shortcutChangedPrefix + DictationSwitch::shortcutTitle(choice);
    rebuildMenu();
}

// Does nothing while an install is running or dictation is busy, on or being enabled.
void AurenAppDelegate::installAssets() {
    DictationSwitchState& state = *switchState_;
    if (state.installingAssets || isBusy() || state.enabled || state.enabling) return;
    // Set before the task starts, so a second click is refused at once. The task clears it at its
    // end.
    state.installingAssets = true;
    // Asset checks begun before the install are made void, so a late answer from one does not
    // count.
    language_->languageState().invalidateAssetChecks();
    updateSettings();
    assetTask = launch(parts_.main, settingsInstallingAssets(weak(), parts_.dictation.speech));
}

// Call this after the word list, the corrections or the language changes, since the recognizer's
// strings are a copy and do not follow by themselves. Without a controller there is nothing to
// set.
void AurenAppDelegate::updateDictationVocabulary() {
    if (!controller_) return;
    controller_->contextualStrings = RecognizerVocabulary::dictation(wordList.terms(), corrections, language_->locale());
}

void AurenAppDelegate::reloadCorrectionsIfChanged() {
    if (hooks_.reloadCorrectionsIfChanged) {
        hooks_.reloadCorrectionsIfChanged();
        return;
    }
    CorrectionList loaded;
    try {
        loaded = CorrectionsFile::load(parts_.supportFolder / "corrections.json", parts_.env.get());
    } catch (const std::exception&) {
        // The list in use stays; the app writes no change over the file the
        // user is still fixing.
        if (correctionsWritable) {
            // Logged only on the first failed read. The flag is cleared right after, so repeated
            // tries on the same broken file stay quiet.
            appLog_.error("Could not read corrections.json again: %{private}s",
                          {errorDescription(std::current_exception())});
        }
        correctionsWritable = false;
        return;
    }
    // Equal lists end here only if the file was readable before. A file repaired to its old
    // content must go on, to make the list writable again and take the error message away.
    if (loaded == corrections && correctionsWritable) return;
    correctionsWritable = true;
    adoptCorrections(std::move(loaded));
    // Only the message about the unreadable file is replaced; any other text in the status line
    // stays.
    if (message == correctionsUnreadableMessage) {
        message = enabled ? DictationSwitch::readyMessage(shortcut) : std::string(disabledMessage);
        rebuildMenu();
    }
}

// Puts a list into use without writing the file. `dictationCorrections` is left alone, so a
// dictation under way keeps its list and the new one counts from the next key press.
void AurenAppDelegate::adoptCorrections(CorrectionList list) {
    corrections = std::move(list);
    updateDictationVocabulary();
    if (!mainWindow()) return;
    // A pane that does not exist yet gives null here and is left out.
    if (auto* pane = dynamic_cast<CorrectionsPane*>(mainWindow()->existingController(MainSection::corrections))) {
        pane->update(corrections.entries());
    }
}

void AurenAppDelegate::showSetup() {
    if (hooks_.showSettings) {
        hooks_.showSettings();
        return;
    }
    // The pane is shown before the refresh, since `updateSettings` skips a window that is not
    // visible.
    mainWindowController().show(MainSection::settings, true);
    updateSettings();
}

}  // namespace auren

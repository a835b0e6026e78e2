/*
 * Shows the panel that starts a meeting, supplies it with the state of the machine and the app,
 * and starts its settings on the meeting controller. startMeetingRecording makes the panel once,
 * with callbacks that lead back here through a weak hold on the delegate. Speech model checks and
 * installs run as tasks kept in tasks_: the slow call is offloaded, then the result goes into the
 * shared MeetingAppState and refreshStartPanel tells the panel, which gets its values from
 * startPanelEnvironment. The destructor cancels the tasks that remain.
 */
#include "AurenApp/Delegate/AppMeetingStart.hpp"

#include <algorithm>
#include <exception>

#include <nlohmann/json.hpp>

#include "AurenApp/Delegate/AurenAppDelegate.hpp"
#include "AurenApp/MeetingStart/MeetingStartPanel.hpp"
#include "AurenAppModel/MeetingStart/MeetingStartZone.hpp"
#include "AurenAudio/Capture/BuiltInMicrophone.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenCore/Dictation/DictationLanguage.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Live/Launch/MeetingScreenPreference.hpp"
#include "AurenMeeting/Live/Launch/MeetingSourceNotice.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingController.hpp"
#include "AurenStorage/Files/FreeSpace.hpp"

namespace auren {

namespace {

// A stored flag, false when unset or not a Boolean.
bool meetingStartFlag(const UserDefaults& defaults, std::string_view key) {
    const std::optional<nlohmann::json> value = defaults.value(key);
    // The type is tested before the value is read, so a stored 1 or "true" counts as false instead
    // of throwing.
    return value && value->is_boolean() && value->get<bool>();
}

// The speech service's status of a meeting locale; "unknown" for any
// failure.
std::string meetingStartSpeechStatus(const SpeechService& speech, const std::string& locale, std::stop_token token) {
    // This function is preferred when set, and what it throws passes to the caller; checking turns
    // that into "unknown" as well. With neither function set the answer is also "unknown".
    if (speech.assetStatusOrUnknown) return speech.assetStatusOrUnknown(locale, SpeechBackend::speech, token);
    try {
        if (speech.assetStatus) return speech.assetStatus(locale, SpeechBackend::speech, token);
    } catch (...) {
    }
    return "unknown";
}

}  // namespace

MeetingStartParts MeetingStartParts::live() {
    // Each part is a function and not a stored value, so devices, free space and time zone are
    // asked for again at each use.
    return MeetingStartParts{
        .devices = [] { return BuiltInMicrophone::devices(); },
        .freeBytes = [](const std::filesystem::path& folder) -> std::optional<std::int64_t> {
            try {
                return VolumeFreeSpace().availableBytes(folder);
            } catch (const std::exception&) {
                // Unknown free space is reported as no value, so the rest of the panel's
                // environment can still be made.
                return std::nullopt;
            }
        },
        .timeZone = [] { return MeetingStartZone::host(); },
    };
}

AppMeetingStart::AppMeetingStart(AurenAppDelegate& app, AppShared& shared) : app_(app), shared_(shared) {}

AppMeetingStart::~AppMeetingStart() {
    // Cancelling only asks a task to stop. checking and installing look at their token after the
    // offloaded call and return before they touch any state.
    for (LaunchedTask<void>& task : tasks_) task.cancel();
}

std::string AppMeetingStart::shownIn() const {
    const std::vector<std::string> preferred =
        DictationLanguage::preferredLanguages(shared_.parts.dictation.environment);
    // Only the first preference counts: with "de-DE" before "en-US", the result is the identifier
    // made from "de-DE".
    return preferred.empty() ? std::string("en") : DictationLanguage::identifier(preferred.front());
}

void AppMeetingStart::startMeetingRecording() {
    MeetingAppState& state = app_.meetings();
    if (!state.controller) return;
    // The panel stays in the state and is used again at the next opening, with these same
    // callbacks. They therefore capture nothing that belongs to a single opening.
    if (!state.startPanel) {
        const std::weak_ptr<AurenAppDelegate> weak = app_.weak_from_this();
        state.startPanel = std::make_shared<MeetingStartPanel>(MeetingStartPanel::Callbacks{
            .environment =
                [weak] {
                    const auto self = weak.lock();
                    return self ? self->meetingStart().startPanelEnvironment() : MeetingStartEnvironment::unknown();
                },
            .onStart = [weak](const MeetingStartSettings& settings, bool hide) -> std::optional<std::string> {
                const auto self = weak.lock();
                return self ? self->meetingStart().startMeeting(settings, hide) : std::nullopt;
            },
            .onInstallSpeakerModels =
                [weak] {
                    const auto self = weak.lock();
                    if (self) self->meetingStart().shared_.hooks.settings.installSpeakerModels(false);
                },
            .onCheckSpeechModel =
                [weak](const std::string& locale) {
                    if (const auto self = weak.lock()) self->meetingStart().checkMeetingSpeechModel(locale);
                },
            .onInstallSpeechModel =
                [weak](const std::string& locale) {
                    if (const auto self = weak.lock()) self->meetingStart().installMeetingSpeechModel(locale);
                },
            .onClose =
                [weak] {
                    if (const auto self = weak.lock()) self->meetingStart().setDockPresence(false, startReason);
                },
        });
    }
    const UserDefaults& defaults = shared_.parts.defaults;
    std::optional<MeetingStartSettings> saved;
    // A value that is missing, not a string or not decodable leaves `saved` empty, and the panel
    // opens without earlier settings.
    if (const std::optional<nlohmann::json> stored = defaults.value(lastSettingsKey); stored && stored->is_string()) {
        saved = AurenJSON::decodeIfValid<MeetingStartSettings>(stored->get_ref<const std::string&>());
    }
    // Paired with onClose, which withdraws the same reason; the two must go on using startReason
    // for the presence to end with the panel.
    setDockPresence(true, startReason);
    // A shared copy keeps the panel alive through show, even if a callback were to replace the one
    // in the state.
    const std::shared_ptr<MeetingStartPanel> panel = state.startPanel;
    panel->show(MeetingStartSettings::defaultName(shared_.parts.env.get().wallNow(), parts.timeZone()), saved,
                app_.dictationLanguage().meetingLocales().value_or(std::vector<std::string>{}),
                meetingStartFlag(defaults, consentDismissedKey));
    // Languages are loaded only when no groups are known yet. The panel is already open by then
    // and gets its locales later through languagesLoaded.
    if (app_.dictationLanguage().languageState().meetingGroups(shownIn()).empty()) {
        tasks_.push_back(launch(shared_.parts.main, app_.dictationLanguage().loadLanguages()));
    }
    if (state.speakerModels != "verified") shared_.hooks.settings.refreshSpeakerModels();
}

// A returned text is the reason the meeting did not start; no value means it did. The two checks
// come before any change, so a refusal there leaves an earlier notice standing.
std::optional<std::string> AppMeetingStart::startMeeting(const MeetingStartSettings& settings,
                                                         bool hideConsentReminder) {
    MeetingAppState& state = app_.meetings();
    if (!state.controller) return std::string(unavailableMessage);
    if (settings.normalized(shared_.parts.env.get().wallNow(), parts.timeZone()).locales.empty()) {
        return std::string(noLanguageMessage);
    }
    state.notice.reset();
    try {
        // All that follows depends on this call succeeding. When it throws, no source notice,
        // languages or last settings are stored for a meeting that never began.
        state.controller->start(settings);
    } catch (...) {
        return errorDescription(std::current_exception());
    }
    const UserDefaults& defaults = shared_.parts.defaults;
    // Has to come after the start, because the notice is tied to the session ID that the
    // controller's state has only then.
    state.sourceNotice = MeetingSourceNotice::started(settings, state.controller->state().sessionID(),
                                                      MeetingAppState::recordSystemAudio(defaults));
    MeetingSourceNotice::save(state.sourceNotice, defaults);
    rememberMeetingLocales(settings);
    // The last settings keep no name, languages or screen: the next opening
    // offers its own.
    MeetingStartSettings kept = settings;
    kept.name.clear();
    kept.locales.clear();
    kept.screen.reset();
    // The meeting is already running here, so a failure to store is logged and the start still
    // counts as a success.
    try {
        // Settings that cannot be encoded give no text, and the ones stored earlier stay as they
        // are.
        if (const std::optional<std::string> text =
                AurenJSON::orNothing([&] { return AurenJSON::encode(nlohmann::json(kept), false); })) {
            defaults.set(lastSettingsKey, *text);
        }
        // Written only to set the flag. Starting without the choice does not clear one stored
        // before.
        if (hideConsentReminder) defaults.set(consentDismissedKey, true);
    } catch (const std::exception&) {
        shared_.appLog.error("Could not store the meeting's start settings: %{public}s",
                           {errorDescription(std::current_exception())});
    }
    app_.rebuildMenu();
    return std::nullopt;
}

MeetingStartEnvironment AppMeetingStart::startPanelEnvironment() const {
    const MeetingAppState& state = app_.meetingSide().state();
    const UserDefaults& defaults = shared_.parts.defaults;
    // Free space is measured where the meetings are kept: the controller's own root, or the
    // standard sessions folder when there is no controller.
    const std::filesystem::path root =
        state.controller ? state.controller->root() : AurenPaths::sessions(shared_.parts.dictation.environment);
    MeetingStartEnvironment made;
    made.devices = parts.devices();
    made.freeBytes = parts.freeBytes(root);
    // From here on the values are copies of the state at this moment. A finished check or install
    // therefore shows only once the panel asks again, which is why the tasks end with a refresh.
    made.speakerModels = state.speakerModels;
    made.checking = state.checkingSpeakerModels;
    made.installProgress = state.speakerModelInstall;
    made.installError = state.speakerModelError;
    made.recordSystemAudio = MeetingAppState::recordSystemAudio(defaults);
    made.systemAudioAllowed = shared_.hooks.settings.systemAudioAllowed();
    made.screenCaptureDefault = MeetingScreenPreference::enabled(defaults);
    made.languages = app_.dictationLanguage().languageState().meetingGroups(shownIn());
    made.speechModels = state.speechModels;
    made.speechInstalling = state.speechModelInstalling;
    made.speechInstallErrors = state.speechModelErrors;
    return made;
}

void AppMeetingStart::checkMeetingSpeechModel(const std::string& locale) {
    // Finished tasks are dropped so the list does not grow with every check. Running ones must
    // stay, as the destructor can cancel only what is listed.
    std::erase_if(tasks_, [](const LaunchedTask<void>& task) { return task.isFinished(); });
    tasks_.push_back(launch(shared_.parts.main, checking(app_.weak_from_this(), locale)));
}

// Both parameters are taken by value so that they live in the coroutine's frame. A reference to
// the caller's locale could dangle once the coroutine is suspended.
Task<void> AppMeetingStart::checking(std::weak_ptr<AurenAppDelegate> weak, std::string locale) {
    SpeechService speech;
    {
        // The strong hold ends with this block, before the wait, so a slow check does not keep the
        // delegate alive. The speech service is copied out for the same reason.
        const auto self = weak.lock();
        if (!self) co_return;
        speech = self->meetingStart().shared_.parts.dictation.speech;
    }
    std::string status = "unknown";
    try {
        status = co_await offload(
            [speech, locale](std::stop_token token) { return meetingStartSpeechStatus(speech, locale, token); });
    } catch (...) {
        // A check that could not run tells nothing more than "unknown".
    }
    // Tested before the delegate is locked again, so a cancelled check writes no status.
    if ((co_await currentToken()).stop_requested()) co_return;
    const auto self = weak.lock();
    if (!self) co_return;
    self->meetings().speechModels[locale] = status;
    self->meetingStart().refreshStartPanel();
}

void AppMeetingStart::installMeetingSpeechModel(const std::string& locale) {
    MeetingAppState& state = app_.meetings();
    // One install runs at a time, whatever the locale: while "de-DE" is being installed, a request
    // for "fr-FR" is dropped.
    if (state.speechModelInstalling) return;
    state.speechModelInstalling = locale;
    // An error from an earlier try goes before the refresh, so the panel shows the new try as
    // running and not as failed.
    state.speechModelErrors.erase(locale);
    refreshStartPanel();
    std::erase_if(tasks_, [](const LaunchedTask<void>& task) { return task.isFinished(); });
    tasks_.push_back(launch(shared_.parts.main, installing(app_.weak_from_this(), locale)));
}

Task<void> AppMeetingStart::installing(std::weak_ptr<AurenAppDelegate> weak, std::string locale) {
    SpeechService speech;
    {
        const auto self = weak.lock();
        if (!self) co_return;
        speech = self->meetingStart().shared_.parts.dictation.speech;
    }
    std::optional<std::string> failure;
    try {
        co_await offload([speech, locale](std::stop_token token) {
            // Throwing sends a missing installer down the same path as an install that fails: the
            // text ends up in `failure` and then under the locale's errors.
            if (!speech.installAssets) throw std::runtime_error("The live speech model cannot be installed here.");
            speech.installAssets(locale, SpeechBackend::speech, token);
        });
    } catch (...) {
        failure = errorDescription(std::current_exception());
    }
    if ((co_await currentToken()).stop_requested()) co_return;
    const auto self = weak.lock();
    if (!self) co_return;
    MeetingAppState& state = self->meetings();
    // Cleared after success and failure alike; left set, it would make installMeetingSpeechModel
    // turn away every later request.
    state.speechModelInstalling.reset();
    if (failure) {
        state.speechModelErrors[locale] = *failure;
    } else {
        state.speechModelErrors.erase(locale);
    }
    // The status from before the install may no longer hold, so it is removed and asked for again,
    // also after a failure. Until the new check answers, the locale has no status.
    state.speechModels.erase(locale);
    // This task is still running, so the clean-up in there leaves it in tasks_ and only adds the
    // check beside it.
    self->meetingStart().checkMeetingSpeechModel(locale);
    // Shows the outcome of the install at once. The check refreshes the panel a second time when
    // its status arrives.
    self->meetingStart().refreshStartPanel();
}

void AppMeetingStart::languagesLoaded() {
    const std::shared_ptr<MeetingStartPanel> panel = app_.meetings().startPanel;
    // Without a panel there is nothing to tell, since startMeetingRecording passes the locales
    // itself when it opens one.
    if (!panel) return;
    panel->languagesChanged(app_.dictationLanguage().meetingLocales().value_or(std::vector<std::string>{}));
    panel->refresh();
}

void AppMeetingStart::rememberMeetingLocales(const MeetingStartSettings& settings) {
    const MeetingStartSettings normalized = settings.normalized(shared_.parts.env.get().wallNow(), parts.timeZone());
    // An empty list would wipe the languages remembered from the last meeting, so it is not
    // stored.
    if (normalized.locales.empty()) return;
    try {
        // Stored as a JSON array, such as ["de-DE","en-US"], whereas the last settings are stored
        // as a string of JSON text. Code that reads these keys has to expect the matching type.
        shared_.parts.defaults.set(meetingLocalesKey, nlohmann::json(normalized.locales));
    } catch (const std::exception&) {
        shared_.appLog.error("Could not store the meeting languages: %{public}s",
                           {errorDescription(std::current_exception())});
    }
}

void AppMeetingStart::setDockPresence(bool visible, const std::string& reason) {
    if (visible) {
        // Reasons are kept by name, so opening the panel twice still needs only one removal.
        dockReasons_.insert(reason);
    } else {
        dockReasons_.erase(reason);
    }
    shared_.hooks.settings.setDockPresence(visible, reason);
}

void AppMeetingStart::refreshStartPanel() {
    if (const std::shared_ptr<MeetingStartPanel> panel = app_.meetings().startPanel) panel->refresh();
}

}  // namespace auren

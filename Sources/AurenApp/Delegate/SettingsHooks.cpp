/*
 * Builds the record of hooks for an app in which none of the features behind them exists yet.
 * Questions get a "no", an empty value or a reason for the absence, and actions do nothing, so
 * those hooks can be called without a test first and replaced one at a time. Three hooks stay
 * empty instead, and a caller has to test them, since calling an empty std::function throws.
 */
#include "AurenApp/Delegate/SettingsHooks.hpp"

namespace auren {

SettingsHooks SettingsHooks::absent() {
    SettingsHooks hooks;
    hooks.inputMonitoringAllowed = [] { return false; };
    hooks.systemAudioAllowed = [] { return false; };
    hooks.speakerModels = [] { return SpeakerModels{}; };
    hooks.deepTranscription = [] { return DeepTranscription{}; };
    hooks.meetingSummaries = [] { return false; };
    hooks.meetingSummariesUnavailable = []() -> std::optional<std::string> {
        return "Meeting summaries are not available in this version.";
    };
    hooks.aiFixUnavailable = [](const std::string&) -> std::optional<std::string> {
        return "Fixing misheard words is not available in this version.";
    };
    hooks.installSpeakerModels = [](bool) {};
    hooks.refreshSpeakerModels = [] {};
    hooks.installDeepTranscriptionModel = [] {};
    hooks.toggleDeepTranscription = [] {};
    hooks.toggleMeetingSummaries = [] {};
    hooks.refreshMeetingStartPanel = [] {};
    hooks.meetingRecording = [] { return false; };
    hooks.makeMeetingsPane = []() -> QWidget* { return nullptr; };
    hooks.meetingsPaneMade = [](QWidget*) {};
    hooks.setDockPresence = [](bool, const std::string&) {};
    hooks.makeSectionPane = [](MainSection) -> QWidget* { return nullptr; };
    // The struct's own defaults: standard retention, nothing kept, audio kept for recordings, and
    // no audio size.
    hooks.history = [] { return History{}; };
    hooks.reloadHistory = [] {};
    hooks.confirmClearHistory = [] {};
    hooks.changeKeepsHistoryAudio = [](bool) {};
    hooks.changeHistoryRetention = [](HistoryRetention) {};
    hooks.naturalVoices = [] { return std::map<NaturalVoicePack, SetupState::NaturalVoiceRow>{}; };
    hooks.performReadingSetup = [](SetupAction) {};
    hooks.readSelection = [] { return std::optional<SetupState::ReadSelectionRow>(); };
    hooks.readingPlayer = [] { return std::shared_ptr<ReadingPlayer>(); };
    hooks.playsWithoutWindow = [](const UUID&) { return false; };
    // Empty rather than a no-op: a do-nothing function would count as a handler, and the opacity
    // change would be lost. The two updater hooks below are empty for the same reason.
    hooks.changePreviewOpacity = nullptr;
    hooks.overlayShowsAttention = [] { return false; };
    hooks.updaterChecksAutomatically = nullptr;
    hooks.setChecksAutomatically = nullptr;
    return hooks;
}

}  // namespace auren

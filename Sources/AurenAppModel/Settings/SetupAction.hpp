#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace auren {

// What a Settings control asks the app to do; the raw value (0 to 29, in
// this order) is what a control carries.
enum class SetupAction {
    microphone,
    accessibility,
    inputMonitoring,
    assets,
    dictation,
    toggleFillers,
    togglePreview,
    speakerModels,
    systemAudio,
    toggleAIFix,
    toggleRecordSystemAudio,
    people,
    clearHistory,
    setupAssistant,
    toggleHistoryAudio,
    toggleSpokenCode,
    toggleSpokenCodeBackticks,
    toggleOpenWindowAtLaunch,
    toggleMeetingScreenCapture,
    deepTranscriptionModel,
    toggleDeepTranscription,
    naturalVoicesEnglish,
    naturalVoicesFrench,
    pronunciations,
    toggleMeetingSummaries,
    accessibilitySettings,
    inputMonitoringSettings,
    systemAudioSettings,
    toggleUpdateChecks,
    readSelection,
};

namespace SetupActions {

inline constexpr int count = 30;

// Every action, in raw-value order.
extern const std::array<SetupAction, count> all;

int rawValue(SetupAction action) noexcept;
// The action of a raw value; none for any number outside 0 to 29.
std::optional<SetupAction> fromRawValue(int raw) noexcept;
// The case's name ("microphone", "toggleFillers", ...): the object name of
// the control that sends it.
std::string_view name(SetupAction action) noexcept;

}  // namespace SetupActions

}  // namespace auren

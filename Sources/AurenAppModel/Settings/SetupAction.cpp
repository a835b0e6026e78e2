/*
 * Converts settings actions to and from the integers and names that controls carry. The enum, the
 * action table and the name table are tied together only by position: rawValue casts, and the two
 * lookups use that number as an index. An action added, removed or moved therefore has to change
 * in all three places, along with count.
 */
#include "AurenAppModel/Settings/SetupAction.hpp"

#include <cstddef>

namespace auren::SetupActions {

// The array size catches an extra entry but not a missing one: a short list still compiles, and
// the slots left at the end become value 0, microphone.
const std::array<SetupAction, count> all{
    SetupAction::microphone,
    SetupAction::accessibility,
    SetupAction::inputMonitoring,
    SetupAction::assets,
    SetupAction::dictation,
    SetupAction::toggleFillers,
    SetupAction::togglePreview,
    SetupAction::speakerModels,
    SetupAction::systemAudio,
    SetupAction::toggleAIFix,
    SetupAction::toggleRecordSystemAudio,
    SetupAction::people,
    SetupAction::clearHistory,
    SetupAction::setupAssistant,
    SetupAction::toggleHistoryAudio,
    SetupAction::toggleSpokenCode,
    SetupAction::toggleSpokenCodeBackticks,
    SetupAction::toggleOpenWindowAtLaunch,
    SetupAction::toggleMeetingScreenCapture,
    SetupAction::deepTranscriptionModel,
    SetupAction::toggleDeepTranscription,
    SetupAction::naturalVoicesEnglish,
    SetupAction::naturalVoicesFrench,
    SetupAction::pronunciations,
    SetupAction::toggleMeetingSummaries,
    SetupAction::accessibilitySettings,
    SetupAction::inputMonitoringSettings,
    SetupAction::systemAudioSettings,
    SetupAction::toggleUpdateChecks,
    SetupAction::readSelection,
};

int rawValue(SetupAction action) noexcept { return static_cast<int>(action); }

std::optional<SetupAction> fromRawValue(int raw) noexcept {
    // Checked while still signed, so a negative number is refused before the cast to size_t could
    // make it huge. 29 gives readSelection; 30 and -1 give none.
    if (raw < 0 || raw >= count) return std::nullopt;
    return all[static_cast<std::size_t>(raw)];
}

std::string_view name(SetupAction action) noexcept {
    // Must follow the enum's order; a swapped pair would compile and give two controls each
    // other's names. The returned views point at string literals, so they stay valid for the whole
    // run.
    static constexpr std::array<std::string_view, count> names{
        "microphone",
        "accessibility",
        "inputMonitoring",
        "assets",
        "dictation",
        "toggleFillers",
        "togglePreview",
        "speakerModels",
        "systemAudio",
        "toggleAIFix",
        "toggleRecordSystemAudio",
        "people",
        "clearHistory",
        "setupAssistant",
        "toggleHistoryAudio",
        "toggleSpokenCode",
        "toggleSpokenCodeBackticks",
        "toggleOpenWindowAtLaunch",
        "toggleMeetingScreenCapture",
        "deepTranscriptionModel",
        "toggleDeepTranscription",
        "naturalVoicesEnglish",
        "naturalVoicesFrench",
        "pronunciations",
        "toggleMeetingSummaries",
        "accessibilitySettings",
        "inputMonitoringSettings",
        "systemAudioSettings",
        "toggleUpdateChecks",
        "readSelection",
    };
    const int raw = rawValue(action);
    // An enum variable can hold a number outside its named cases through a cast; such a value gets
    // an empty name instead of reading past the table.
    if (raw < 0 || raw >= count) return {};
    return names[static_cast<std::size_t>(raw)];
}

}  // namespace auren::SetupActions

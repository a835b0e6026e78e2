/*
 * Does for the setup assistant's controls what SetupActions does for Settings, with its own
 * numbering. Enum, action table and name table must keep the same order and length, because both
 * lookups go by index. The numbers of the two sets must not be mixed: microphone is 5 here and 0
 * there.
 */
#include "AurenAppModel/Setup/SetupAssistantAction.hpp"

#include <cstddef>

namespace auren::SetupAssistantActions {

// A forgotten entry would still compile and leave start, value 0, in the last slot.
const std::array<SetupAssistantAction, count> all{
    SetupAssistantAction::start,
    SetupAssistantAction::skip,
    SetupAssistantAction::next,
    SetupAssistantAction::continueWithout,
    SetupAssistantAction::back,
    SetupAssistantAction::microphone,
    SetupAssistantAction::accessibility,
    SetupAssistantAction::systemAudio,
    SetupAssistantAction::inputMonitoring,
    SetupAssistantAction::toggleMeetings,
    SetupAssistantAction::finish,
    SetupAssistantAction::openSetup,
    SetupAssistantAction::done,
    SetupAssistantAction::accessibilitySettings,
    SetupAssistantAction::systemAudioSettings,
    SetupAssistantAction::inputMonitoringSettings,
};

int rawValue(SetupAssistantAction action) noexcept { return static_cast<int>(action); }

std::optional<SetupAssistantAction> fromRawValue(int raw) noexcept {
    // Accepts 0 (start) to 15 (inputMonitoringSettings); 16 and negative numbers give none.
    if (raw < 0 || raw >= count) return std::nullopt;
    return all[static_cast<std::size_t>(raw)];
}

std::string_view name(SetupAssistantAction action) noexcept {
    static constexpr std::array<std::string_view, count> names{
        "start",
        "skip",
        "next",
        "continueWithout",
        "back",
        "microphone",
        "accessibility",
        "systemAudio",
        "inputMonitoring",
        "toggleMeetings",
        "finish",
        "openSetup",
        "done",
        "accessibilitySettings",
        "systemAudioSettings",
        "inputMonitoringSettings",
    };
    const int raw = rawValue(action);
    // Keeps a value cast from an out-of-range number from indexing past the names; its name is
    // empty.
    if (raw < 0 || raw >= count) return {};
    return names[static_cast<std::size_t>(raw)];
}

}  // namespace auren::SetupAssistantActions

#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace auren {

// What a control of the setup assistant asks the app to do; the raw value
// (0 to 15, in this order) is the tag the control carries.
enum class SetupAssistantAction {
    start,
    skip,
    next,
    continueWithout,
    back,
    microphone,
    accessibility,
    systemAudio,
    inputMonitoring,
    toggleMeetings,
    finish,
    openSetup,
    done,
    accessibilitySettings,
    systemAudioSettings,
    inputMonitoringSettings,
};

namespace SetupAssistantActions {

inline constexpr int count = 16;

// Every action, in raw-value order.
extern const std::array<SetupAssistantAction, count> all;

int rawValue(SetupAssistantAction action) noexcept;
// The action of a raw value; none for any number outside 0 to 15.
std::optional<SetupAssistantAction> fromRawValue(int raw) noexcept;
// The case's name ("start", "continueWithout", ...): the object name of the
// control that sends it.
std::string_view name(SetupAssistantAction action) noexcept;

}  // namespace SetupAssistantActions

}  // namespace auren

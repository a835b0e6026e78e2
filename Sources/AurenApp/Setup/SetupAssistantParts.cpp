/*
 * Supplies the app's own parts for the assistant: the program path is read once, when `live` runs,
 * while the key probe is a closure that tests afresh at each call.
 */
#include "AurenApp/Setup/SetupAssistantParts.hpp"

#include "AurenAppModel/Setup/SetupReopen.hpp"
#include "AurenDesktop/HoldToTalk/GlobalHotkeyMonitor.hpp"

namespace auren {

SetupAssistantParts SetupAssistantParts::live() {
    SetupAssistantParts parts;
    parts.appExecutable = SetupReopen::runningProgram();
    parts.probeHotkey = [](HotkeyChoice shortcut) -> std::optional<bool> {
        const std::optional<HotkeyStartError> refused =
            GlobalHotkeyMonitor::probe(GlobalHotkeyMonitor::ProbeRequest{.display = std::nullopt, .shortcut = shortcut});
        // No error means the watch could be made, hence false: nothing was refused.
        if (!refused) return false;
        if (refused->kind() == HotkeyStartError::Kind::tapRefused) return true;
        return std::nullopt;
    };
    return parts;
}

}  // namespace auren

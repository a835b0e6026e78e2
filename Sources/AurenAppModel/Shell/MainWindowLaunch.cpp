/*
 * Reads whether the main window opens at launch and picks its section, with a running recording
 * ahead of the last used one.
 */
#include "AurenAppModel/Shell/MainWindowLaunch.hpp"

namespace auren::MainWindowLaunch {

bool opensAtLaunch(const UserDefaults& defaults) { return defaults.boolean(openAtLaunchKey).value_or(true); }

std::string section(const std::optional<std::string>& lastUsed, const std::set<std::string, std::less<>>& known,
                    bool meetingRecording) {
    if (meetingRecording && known.contains("meetings")) return "meetings";
    if (lastUsed && known.contains(*lastUsed)) return *lastUsed;
    // Returned without consulting `known`.
    return "history";
}

}  // namespace auren::MainWindowLaunch

#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "AurenStorage/UserStores/UserDefaults.hpp"

namespace auren {

// Whether the main window opens at launch, and on which section.
namespace MainWindowLaunch {

// The storage name of the last section shown other than Settings.
inline constexpr std::string_view lastSectionKey = "mainWindowLastSection";
// Whether the window opens at launch (a Boolean; true when unset).
inline constexpr std::string_view openAtLaunchKey = "openWindowAtLaunch";

// The stored choice: true unless the setting holds false (also when it is
// unset or not a Boolean).
bool opensAtLaunch(const UserDefaults& defaults);

// The section to open: "meetings" while a meeting records (when it is a
// known section); else the last used one when it is known; else "history".
std::string section(const std::optional<std::string>& lastUsed, const std::set<std::string, std::less<>>& known,
                    bool meetingRecording);

}  // namespace MainWindowLaunch

}  // namespace auren

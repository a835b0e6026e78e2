#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace auren {

// One client window of the display as it names itself: its process
// (_NET_WM_PID, 0 when it does not say) and its WM_CLASS parts.
struct ClientWindow {
    pid_t pid = 0;
    std::string className;
    std::string instanceName;

    bool operator==(const ClientWindow&) const = default;
};

namespace ClientWindowList {

// The client windows of `display` (absent: the DISPLAY variable's; empty:
// none), in the window manager's order; none without a display.
std::vector<ClientWindow> read(const std::optional<std::string>& display);

}  // namespace ClientWindowList

}  // namespace auren

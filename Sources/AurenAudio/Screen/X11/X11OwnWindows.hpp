#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AurenAudio/Screen/ScreenDisplayCandidate.hpp"
#include "AurenAudio/Screen/ScreenImage.hpp"
#include "AurenAudio/Screen/X11/X11Connection.hpp"

namespace auren {

// X11 cannot leave windows out of a grab, so this system's own windows are
// blacked out of every picture instead: the mapped top-level windows (or the
// window-manager frames around them) whose _NET_WM_PID is this process or
// whose WM_CLASS names one of the system's own identifiers.
namespace X11OwnWindows {

// What identifies a top-level window: its process (when it says) and the
// two WM_CLASS names (instance and class).
struct Identity {
    std::optional<std::int32_t> processID;
    std::vector<std::string> classNames;
};

bool isOwn(const Identity& identity, std::int32_t currentProcessID);

// The rectangles, in root-window pixels, of the own top-level windows.
std::vector<ScreenRect> rectangles(const X11Connection& connection, std::int32_t currentProcessID);

// Blacks out of `image`, which shows `area` of the root window, the parts of
// `windows` inside it.
void blackOut(ScreenImage& image, const ScreenRect& area, const std::vector<ScreenRect>& windows);

}  // namespace X11OwnWindows

}  // namespace auren

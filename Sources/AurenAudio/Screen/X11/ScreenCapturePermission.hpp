#pragma once

namespace auren {

// Whether this computer's screen can be captured: an X11 session (not
// Wayland) whose display opens and whose root window can be read. Asks
// nobody; a few requests to the X server at most.
namespace ScreenCapturePermission {

bool granted();

}  // namespace ScreenCapturePermission

}  // namespace auren

#pragma once

namespace auren {

// Whether the X11 display that DISPLAY names can be reached: it opens (with
// the cookie XAUTHORITY gives) and has the screen it names. Asks nobody.
namespace X11DisplayReach {

bool opens();

}  // namespace X11DisplayReach

}  // namespace auren

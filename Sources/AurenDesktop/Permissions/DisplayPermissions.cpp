/*
 * Opens the display for a moment, asks it for XTEST and for XInput 2, and closes it again.
 */
#include "AurenDesktop/Permissions/DisplayPermissions.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

namespace auren {

DisplayPermissions DisplayPermissions::probe() {
    Display* const display = XOpenDisplay(nullptr);
    if (display == nullptr) return {};
    DisplayPermissions found;
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    found.accessibility = XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor) == True;
    int opcode = 0;
    if (XQueryExtension(display, "XInputExtension", &opcode, &eventBase, &errorBase) == True) {
        // XIQueryVersion reads these as the version wanted and writes the server's answer over
        // them, so the major one is checked after the call.
        int wantedMajor = 2;
        int wantedMinor = 0;
        found.inputMonitoring = XIQueryVersion(display, &wantedMajor, &wantedMinor) == Success && wantedMajor >= 2;
    }
    XCloseDisplay(display);
    return found;
}

}  // namespace auren

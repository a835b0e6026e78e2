#pragma once

namespace auren {

// What the X display lets this process do, read without asking anyone: the
// app types and reads through XTest (its "accessibility") and watches the
// hold-to-talk key through XInput2 raw events (its "input monitoring").
struct DisplayPermissions {
    // The display has the XTEST extension.
    bool accessibility = false;
    // The display's XInput extension speaks version 2.0 or later.
    bool inputMonitoring = false;

    bool operator==(const DisplayPermissions&) const = default;

    // The display named by DISPLAY; both false when none can be opened.
    static DisplayPermissions probe();
};

}  // namespace auren

#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenDesktop/X11/X11KeyConnection.hpp"

namespace auren {

// What the window manager and the clients say about windows on a display:
// the active window (_NET_ACTIVE_WINDOW), a window's process (_NET_WM_PID)
// and class (WM_CLASS), the keyboard focus and its top-level window. Every
// read goes through the connection's caught errors: a window that vanished
// reads as nothing.
class X11WindowFacts {
public:
    // An application as its top-level window names it.
    struct Application {
        Window window = 0;
        // 0 when the window does not say.
        pid_t pid = 0;
        // WM_CLASS's class part ("XTerm"), else its instance part; empty when neither.
        std::string className;
        std::string instanceName;
    };

    explicit X11WindowFacts(X11KeyConnection& connection) : connection_(connection) {}

    // The window the window manager calls active; none without one.
    std::optional<Window> activeWindow();
    // The frontmost application: the active window's, else the focused top-level's.
    std::optional<Application> frontmost();
    Application application(Window window);
    // The client windows the window manager lists (_NET_CLIENT_LIST), else,
    // without one, the root window's children.
    std::vector<Window> clientWindows();
    // The window with the keyboard focus; none when it is None or PointerRoot.
    std::optional<Window> focusedWindow();
    // The client top-level holding `window`: the first of it and its
    // ancestors with WM_STATE, else the root's child it belongs to.
    Window topLevel(Window window);

private:
    std::optional<unsigned long> cardinalProperty(Window window, const char* name, Atom type);

    X11KeyConnection& connection_;
};

}  // namespace auren

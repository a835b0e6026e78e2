#include "AurenDesktop/Windows/X11WindowFacts.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "AurenDesktop/X11/X11WindowProperty.hpp"

namespace auren {

std::optional<unsigned long> X11WindowFacts::cardinalProperty(Window window, const char* name, Atom type) {
    const X11WindowProperty read = X11WindowProperty::read(
        connection_, {.window = window, .property = XInternAtom(connection_.display(), name, False), .type = type});
    if (read.answered && read.data && read.type == type && read.format == 32 && read.count == 1) {
        return *reinterpret_cast<const unsigned long*>(read.data.get());
    }
    return std::nullopt;
}

std::optional<Window> X11WindowFacts::activeWindow() {
    const auto active = cardinalProperty(connection_.root(), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    if (!active || *active == None) return std::nullopt;
    return static_cast<Window>(*active);
}

X11WindowFacts::Application X11WindowFacts::application(Window window) {
    Application found{.window = window};
    if (const auto pid = cardinalProperty(window, "_NET_WM_PID", XA_CARDINAL)) found.pid = static_cast<pid_t>(*pid);
    XClassHint hint{nullptr, nullptr};
    Status got = 0;
    if (connection_.checkedRequests([&] { got = XGetClassHint(connection_.display(), window, &hint); }) == Success &&
        got != 0) {
        if (hint.res_class != nullptr) found.className = hint.res_class;
        if (hint.res_name != nullptr) found.instanceName = hint.res_name;
    }
    if (hint.res_class != nullptr) XFree(hint.res_class);
    if (hint.res_name != nullptr) XFree(hint.res_name);
    return found;
}

std::vector<Window> X11WindowFacts::clientWindows() {
    Display* const display = connection_.display();
    // At most 16384 windows: a list beyond that is cut, never read unbounded.
    const X11WindowProperty read = X11WindowProperty::read(
        connection_, {.window = connection_.root(),
                      .property = XInternAtom(display, "_NET_CLIENT_LIST", False),
                      .longs = 16384,
                      .type = XA_WINDOW});
    std::vector<Window> windows;
    const bool listed = read.answered && read.type == XA_WINDOW && read.format == 32;
    if (listed && read.data) {
        const auto* items = reinterpret_cast<const unsigned long*>(read.data.get());
        for (unsigned long index = 0; index < read.count; ++index) {
            windows.push_back(static_cast<Window>(items[index]));
        }
    }
    if (listed) return windows;
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int childCount = 0;
    Status queried = 0;
    if (connection_.checkedRequests([&] {
            queried = XQueryTree(display, connection_.root(), &root, &parent, &children, &childCount);
        }) == Success &&
        queried != 0) {
        for (unsigned int index = 0; index < childCount; ++index) windows.push_back(children[index]);
    }
    if (children != nullptr) XFree(children);
    return windows;
}

std::optional<X11WindowFacts::Application> X11WindowFacts::frontmost() {
    if (const auto active = activeWindow()) return application(*active);
    const auto focused = focusedWindow();
    if (!focused) return std::nullopt;
    return application(topLevel(*focused));
}

std::optional<Window> X11WindowFacts::focusedWindow() {
    Window focus = None;
    int revert = 0;
    if (connection_.checkedRequests([&] { XGetInputFocus(connection_.display(), &focus, &revert); }) != Success) {
        return std::nullopt;
    }
    if (focus == None || focus == PointerRoot) return std::nullopt;
    return focus;
}

Window X11WindowFacts::topLevel(Window window) {
    Display* const display = connection_.display();
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    Window current = window;
    Window rootChild = window;
    // Bounded: a window tree is never this deep.
    for (int depth = 0; depth < 64 && current != None && current != connection_.root(); ++depth) {
        Atom actual = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        const int error = connection_.checkedRequests([&] {
            XGetWindowProperty(display, current, wmState, 0, 0, False, AnyPropertyType, &actual, &format, &count,
                               &after, &data);
        });
        if (data != nullptr) XFree(data);
        if (error != Success) return window;
        if (actual != None) return current;
        Window root = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned int childCount = 0;
        Status status = 0;
        if (connection_.checkedRequests([&] {
                status = XQueryTree(display, current, &root, &parent, &children, &childCount);
            }) != Success ||
            status == 0) {
            return window;
        }
        if (children != nullptr) XFree(children);
        rootChild = current;
        current = parent;
    }
    return rootChild;
}

}  // namespace auren

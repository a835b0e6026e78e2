// Another application's window on an X display, as a user's editor would
// be: its WM_CLASS and title as given, made active through the window
// manager, owning PRIMARY with the text given (none: PRIMARY is left without an owner) and
// serving it as UTF8_STRING. Prints "ready" once active; then reads commands
// on standard input, one a line: "grab" takes an active keyboard grab (as a
// password prompt does) and prints "grabbed" or "refused", "ungrab" lets go
// and prints "ungrabbed"; the end of input ends it.
//
//     notes_window <display> <class> [<selected text>]
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

namespace {

bool viewable(Display* display, Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

Window activeWindow(Display* display) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    Window active = None;
    if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_ACTIVE_WINDOW", False), 0,
                           1, False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        data != nullptr && count == 1) {
        active = *reinterpret_cast<Window*>(data);
    }
    if (data != nullptr) XFree(data);
    return active;
}

// Waits until `condition` holds, woken by the display's events (the
// window's map, the root window's property changes), at most 30 s. While it
// does not hold, `again` runs at each wake and at least once a second (a
// request the window manager dropped is made again).
bool waitFor(Display* display, auto condition, auto again) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
        }
        if (condition()) return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        again();
        pollfd watched{ConnectionNumber(display), POLLIN, 0};
        ::poll(&watched, 1, static_cast<int>(std::min<long long>(left, 1000)));
    }
}

void answer(Display* display, const XSelectionRequestEvent& asked, const std::string& text) {
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom targets = XInternAtom(display, "TARGETS", False);
    XEvent reply{};
    reply.xselection = XSelectionEvent{SelectionNotify, 0,           True,         display,   asked.requestor,
                                       asked.selection, asked.target, None, asked.time};
    if (asked.target == utf8) {
        XChangeProperty(display, asked.requestor, asked.property, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
        reply.xselection.property = asked.property;
    } else if (asked.target == targets) {
        const Atom list[] = {targets, utf8};
        XChangeProperty(display, asked.requestor, asked.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(list), 2);
        reply.xselection.property = asked.property;
    }
    XSendEvent(display, asked.requestor, False, NoEventMask, &reply);
    XFlush(display);
}

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    Display* const display = XOpenDisplay(argv[1]);
    if (display == nullptr) return 3;
    const std::string className = argv[2];
    const std::optional<std::string> text = argc > 3 ? std::optional<std::string>(argv[3]) : std::nullopt;
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 60, 60, 320, 140, 0, 0, 0xffffff);
    std::string instance = className;
    for (char& c : instance) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    XClassHint hint{instance.data(), const_cast<char*>(className.c_str())};
    XSetClassHint(display, window, &hint);
    XStoreName(display, window, className.c_str());
    const long pid = ::getpid();
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    // Its map and the window manager's change of the active window wake
    // the waits below.
    XSelectInput(display, window, StructureNotifyMask);
    XSelectInput(display, DefaultRootWindow(display), PropertyChangeMask);
    XMapRaised(display, window);
    XSync(display, False);
    if (!waitFor(display, [&] { return viewable(display, window); }, [] {})) return 4;
    // Asks the window manager to make it the active window, again while
    // another window is.
    const auto activate = [&] {
        XEvent request{};
        request.xclient.type = ClientMessage;
        request.xclient.window = window;
        request.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        request.xclient.format = 32;
        request.xclient.data.l[0] = 2;
        request.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &request);
        XSync(display, False);
    };
    activate();
    if (!waitFor(display, [&] { return activeWindow(display) == window; }, activate)) return 5;
    if (text) {
        XSetSelectionOwner(display, XA_PRIMARY, window, CurrentTime);
        XSync(display, False);
        if (XGetSelectionOwner(display, XA_PRIMARY) != window) return 6;
    } else {
        // Nothing selected anywhere.
        XSetSelectionOwner(display, XA_PRIMARY, None, CurrentTime);
        XSync(display, False);
    }
    say("ready");

    std::string command;
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == SelectionRequest && text) answer(display, event.xselectionrequest, *text);
        }
        pollfd watched[2] = {{ConnectionNumber(display), POLLIN, 0}, {0, POLLIN, 0}};
        if (::poll(watched, 2, 50) < 0) continue;
        if ((watched[1].revents & (POLLIN | POLLHUP)) == 0) continue;
        char byte = 0;
        if (::read(0, &byte, 1) != 1) break;
        if (byte != '\n') {
            command.push_back(byte);
            continue;
        }
        if (command == "grab") {
            const int grabbed = XGrabKeyboard(display, window, False, GrabModeAsync, GrabModeAsync, CurrentTime);
            XSync(display, False);
            say(grabbed == GrabSuccess ? "grabbed" : "refused");
        } else if (command == "ungrab") {
            XUngrabKeyboard(display, CurrentTime);
            XSync(display, False);
            say("ungrabbed");
        }
        command.clear();
    }
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return 0;
}

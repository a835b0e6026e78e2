/*
 * Plays the other programs on the fixture's X display that desktop tests need: an active window, a
 * selection's owner and reader, a text field in a child process and a keyboard map with extra
 * keys. The X11 helpers each open a connection of their own through openTestDisplay, so the server
 * sees them as separate clients. Constructors return only once their effect is in place, or throw,
 * so a test can act right after creating one. Destructors undo the effect before closing the
 * connection. Copying is deleted where a class owns an X connection.
 */
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "DesktopKeyboard.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/TestPaths.hpp"
#include "Support/WaitUntil.hpp"

namespace auren::desktoptests {

// Opens a new connection, which the caller must close. The error handler applies to the whole
// process and replaces Xlib's default, which would end the test program at the first X error.
inline Display* openTestDisplay() {
    Display* display = XOpenDisplay(fixtureDisplay().c_str());
    if (display == nullptr) throw std::runtime_error("The fixture's display cannot be opened: " + fixtureDisplay());
    XSetErrorHandler(&recordTestClientError);
    return display;
}

// The window the window manager calls active, read on `display`.
inline Window activeWindowOn(Display* display) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    Window active = None;
    if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_ACTIVE_WINDOW", False), 0,
                           1, False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        data != nullptr && count == 1) {
        // Xlib hands out 32-bit property data as an array of long, the size of a Window, so the
        // first item can be read directly. The count was checked to be 1 beforehand.
        active = *reinterpret_cast<Window*>(data);
    }
    // The data belongs to the caller even when it does not hold the one item wanted.
    if (data != nullptr) XFree(data);
    return active;
}

// Another application's top-level window: its WM_CLASS and _NET_WM_PID as
// given, made active through the window manager, keeping the keys pressed
// in it.
class ClientWindow {
public:
    // Returns with the window mapped, active and focused. It waits for the mapping first, since X
    // refuses the focus to a window that is not viewable.
    ClientWindow(const std::string& className, long pid) {
        display_ = openTestDisplay();
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 40, 40, 300, 120, 0, 0, 0);
        std::string instance = className;
        // WM_CLASS has two parts, an instance and a class: "Editor" gives the instance "editor"
        // and the class "Editor". The cast to unsigned char keeps std::tolower defined for bytes
        // above 127.
        for (char& c : instance) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        XClassHint hint{instance.data(), const_cast<char*>(className.c_str())};
        XSetClassHint(display_, window_, &hint);
        // Format 32 makes Xlib read the value as a long, which is why `pid` has that type and its
        // address can be passed as it is.
        XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
        // Chosen before the window is mapped, so no key press can arrive unselected.
        XSelectInput(display_, window_, KeyPressMask | StructureNotifyMask);
        XMapRaised(display_, window_);
        XSync(display_, False);
        if (!testsupport::waitUntil([&] { return viewable(); })) throw std::runtime_error("The client was never mapped");
        activate();
    }
    ~ClientWindow() {
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
    ClientWindow(const ClientWindow&) = delete;
    ClientWindow& operator=(const ClientWindow&) = delete;

    Window window() const noexcept { return window_; }
    Display* display() const noexcept { return display_; }

    // Asks the window manager to activate the window and waits until it is
    // the active window with the keyboard focus.
    void activate() {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window_;
        event.xclient.message_type = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        // Source indication 2 marks the request as coming from a pager, that is, a direct user
        // action; window managers may turn down an application that asks for itself.
        event.xclient.data.l[0] = 2;
        event.xclient.data.l[1] = CurrentTime;
        // The request goes to the root window with these two masks, as the window manager listens
        // there.
        XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
        XSync(display_, False);
        const bool active = testsupport::waitUntil([&] {
            Window focus = None;
            int revert = 0;
            XGetInputFocus(display_, &focus, &revert);
            // The window manager's property and the server's focus change separately, so both must
            // name this window before keys are sent.
            return activeWindowOn(display_) == window_ && focus == window_;
        });
        if (!active) throw std::runtime_error("The client never became the active window");
    }

    // The keysyms pressed in the window so far.
    const std::vector<KeySym>& received() {
        // The round trip brings in events the server has already sent, so the loop below can drain
        // them without blocking.
        XSync(display_, False);
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            // Index 0 gives the key's unshifted symbol: Shift+A is recorded as XK_a. Other events,
            // such as those of StructureNotifyMask, are dropped.
            if (event.type == KeyPress) received_.push_back(XLookupKeysym(&event.xkey, 0));
        }
        // A reference to the growing list: presses add up over the window's life, and a later call
        // extends the same vector.
        return received_;
    }

    // An active keyboard grab, as a password prompt takes one.
    bool grabKeyboard() {
        // With owner_events False all key events go to this window while the grab lasts; the
        // asynchronous modes keep them flowing. The result is false if another client already has
        // the keyboard.
        const int grabbed = XGrabKeyboard(display_, window_, False, GrabModeAsync, GrabModeAsync, CurrentTime);
        XSync(display_, False);
        return grabbed == GrabSuccess;
    }
    void ungrabKeyboard() {
        XUngrabKeyboard(display_, CurrentTime);
        XSync(display_, False);
    }

private:
    bool viewable() {
        XWindowAttributes attributes{};
        // IsViewable also requires the parents to be mapped, such as a frame the window manager
        // puts around the window.
        return XGetWindowAttributes(display_, window_, &attributes) != 0 && attributes.map_state == IsViewable;
    }

    Display* display_ = nullptr;
    Window window_ = 0;
    std::vector<KeySym> received_;
};

// Another client that owns a selection (PRIMARY or CLIPBOARD) with a text
// and serves it as UTF8_STRING, on a thread and a connection of its own,
// until it is destroyed or another client takes the selection.
class SelectionOwner {
public:
    SelectionOwner(const std::string& selection, std::string text) : text_(std::move(text)) {
        display_ = openTestDisplay();
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        selection_ = XInternAtom(display_, selection.c_str(), False);
        XSetSelectionOwner(display_, selection_, window_, CurrentTime);
        XSync(display_, False);
        // Asking for the owner again is how a refusal shows, since XSetSelectionOwner reports none
        // itself.
        if (XGetSelectionOwner(display_, selection_) != window_) throw std::runtime_error("The selection was refused");
        // Started last: from here on the connection belongs to the thread, and this object makes
        // no Xlib call until the thread has been joined.
        thread_ = std::thread([this] { serve(); });
    }
    ~SelectionOwner() {
        // The flag must be set before the join, or the thread would never end. The window and the
        // connection go only after it, as the thread uses both.
        stopping_ = true;
        thread_.join();
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
    SelectionOwner(const SelectionOwner&) = delete;
    SelectionOwner& operator=(const SelectionOwner&) = delete;

private:
    // Answers requests until stopping_ is set. Events already read by Xlib do not make the socket
    // readable, so the queue is emptied before each poll.
    void serve() {
        const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
        const Atom targets = XInternAtom(display_, "TARGETS", False);
        while (!stopping_) {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type != SelectionRequest) continue;
                const XSelectionRequestEvent& asked = event.xselectionrequest;
                XEvent reply{};
                // A property of None means refusal, and stays so for a target other than the two
                // handled below.
                reply.xselection = XSelectionEvent{SelectionNotify, 0, True, display_, asked.requestor,
                                                   asked.selection, asked.target, None, asked.time};
                if (asked.target == utf8) {
                    // The text must be in the requestor's property before the notification goes
                    // out, because the requestor reads it on that event.
                    XChangeProperty(display_, asked.requestor, asked.property, utf8, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(text_.data()),
                                    static_cast<int>(text_.size()));
                    reply.xselection.property = asked.property;
                } else if (asked.target == targets) {
                    // Answers TARGETS with the formats on offer; Atom is as wide as long, as
                    // format 32 expects.
                    const Atom list[] = {targets, utf8};
                    XChangeProperty(display_, asked.requestor, asked.property, XA_ATOM, 32, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(list), 2);
                    reply.xselection.property = asked.property;
                }
                XSendEvent(display_, asked.requestor, False, NoEventMask, &reply);
                XFlush(display_);
            }
            // Sleeps until the server sends something, for at most 10 ms, which also limits how
            // long the destructor waits for stopping_ to be noticed.
            pollfd watched{ConnectionNumber(display_), POLLIN, 0};
            ::poll(&watched, 1, 10);
        }
    }

    Display* display_ = nullptr;
    Window window_ = 0;
    Atom selection_ = None;
    std::string text_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// A selection's text as UTF8_STRING, read by a client of the test's own;
// empty when it has no owner or the owner refuses.
inline std::string selectionText(const std::string& selection) {
    Display* display = openTestDisplay();
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom property = XInternAtom(display, "TEST_SELECTION", False);
    // Only asks: the owner writes the text into `property` on the window made here and then sends
    // SelectionNotify.
    XConvertSelection(display, XInternAtom(display, selection.c_str(), False),
                      XInternAtom(display, "UTF8_STRING", False), property, window, CurrentTime);
    std::string text;
    XEvent event{};
    const bool answered = testsupport::waitUntil([&] {
        // Neither this check nor XPending blocks, so waitUntil keeps control of the waiting when
        // no owner answers.
        if (XCheckTypedWindowEvent(display, window, SelectionNotify, &event) == True) return true;
        XPending(display);
        return false;
    });
    if (answered && event.xselection.property != None) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // The length counts 32-bit units, so up to 4 MiB are read; True deletes the property once
        // it has been read to its end.
        XGetWindowProperty(display, window, property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count,
                           &after, &data);
        if (data != nullptr) {
            // For UTF8_STRING the items are bytes, so `count` is the length and the text may
            // contain zero bytes.
            text.assign(reinterpret_cast<const char*>(data), count);
            XFree(data);
        }
    }
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return text;
}

// The Qt line edit of the line_edit_client helper in a child process, with
// the keyboard focus once started.
class LineEditClient {
public:
    // env puts the display and the Qt platform into the child's environment alone, leaving that of
    // the test unchanged. The child's "ready" line is the signal that keys may be sent.
    LineEditClient()
        : process_("/usr/bin/env", {"DISPLAY=" + fixtureDisplay(), "QT_QPA_PLATFORM=xcb",
                                    std::string(AUREN_TEST_HELPERS_DIR) + "/line_edit_client"}) {
        if (process_.readLine() != "ready") throw std::runtime_error("The line edit never took the focus");
    }

    // Waits until the edit holds `expected`; the last text it held otherwise.
    std::string waitForText(const std::string& expected) {
        std::string last;
        // Reads one report after another, so texts on the way to `expected` are passed over. A
        // line without the "text:" prefix ends the wait. An empty `expected` equals the starting
        // value and returns without reading.
        while (last != expected) {
            const std::string line = process_.readLine();
            if (line.rfind("text:", 0) != 0) break;
            last = fromHex(line.substr(5));
        }
        return last;
    }

private:
    // Turns two digits at a time into one byte, so "6869" becomes "hi"; an odd digit at the end is
    // ignored.
    static std::string fromHex(const std::string& hex) {
        std::string bytes;
        for (std::size_t at = 0; at + 1 < hex.size(); at += 2) {
            bytes.push_back(static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16)));
        }
        return bytes;
    }

    testsupport::ChildProcess process_;
};

// Binds `keysyms` to spare key codes of the display's keyboard map while it
// lasts, as a keyboard layout that has them would.
class ExtraKeys {
public:
    // Walks the key codes from the highest down, binding one keysym to each code that has none,
    // and notes the codes used for the destructor.
    explicit ExtraKeys(const std::vector<KeySym>& keysyms) {
        display_ = openTestDisplay();
        int low = 0;
        int high = 0;
        XDisplayKeycodes(display_, &low, &high);
        int perKey = 0;
        KeySym* map = XGetKeyboardMapping(display_, static_cast<KeyCode>(low), high - low + 1, &perKey);
        std::size_t next = 0;
        for (int code = high; code >= low && next < keysyms.size(); --code) {
            bool empty = true;
            // The map is one flat array with `perKey` entries for each code. With low 8 and perKey
            // 7, code 10 owns entries 14 to 20, and all of them must be NoSymbol.
            for (int level = 0; level < perKey; ++level) empty = empty && map[(code - low) * perKey + level] == NoSymbol;
            if (!empty) continue;
            // The same keysym in both columns, so the key gives it with and without Shift.
            KeySym row[2] = {keysyms[next], keysyms[next]};
            XChangeKeyboardMapping(display_, code, 2, row, 1);
            used_.push_back(code);
            ++next;
        }
        XFree(map);
        // Waits until the server has handled the new bindings, so keys sent afterwards meet the
        // changed map.
        XSync(display_, False);
        if (next != keysyms.size()) throw std::runtime_error("The keyboard map has too few spare key codes");
    }
    ~ExtraKeys() {
        for (const int code : used_) {
            // The codes were empty when they were picked, so clearing them restores the map.
            KeySym none[2] = {NoSymbol, NoSymbol};
            XChangeKeyboardMapping(display_, code, 2, none, 1);
        }
        XSync(display_, False);
        XCloseDisplay(display_);
    }
    ExtraKeys(const ExtraKeys&) = delete;
    ExtraKeys& operator=(const ExtraKeys&) = delete;

private:
    Display* display_ = nullptr;
    std::vector<int> used_;
};

}  // namespace auren::desktoptests

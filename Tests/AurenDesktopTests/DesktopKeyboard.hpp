#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Dictation/HotkeyAction.hpp"
#include "Support/WaitUntil.hpp"

namespace auren::desktoptests {

// The X display the fixture started for these tests (the app tests' fixture
// script, with a state file of its own named by AUREN_DESKTOP_DISPLAY_STATE).
inline const std::string& fixtureDisplay() {
    static const std::string display = [] {
        const char* path = std::getenv("AUREN_DESKTOP_DISPLAY_STATE");
        if (path == nullptr) {
            throw std::runtime_error("AUREN_DESKTOP_DISPLAY_STATE is not set: run these tests with ctest");
        }
        std::ifstream file(path);
        if (!file) throw std::runtime_error(std::string("The display fixture's state is missing: ") + path);
        return nlohmann::json::parse(file).at("display").get<std::string>();
    }();
    return display;
}

// The X errors of the test's own connections, by display (Xlib's handler is
// the process's; the code under test catches its own connections' errors).
inline int& lastTestClientError() {
    static int code = Success;
    return code;
}

inline int recordTestClientError(Display*, XErrorEvent* error) {
    lastTestClientError() = error->error_code;
    return 0;
}

// Another X client: a window of its own that has the keyboard focus and
// keeps the keys pressed in it, and the synthetic keys (XTest) it sends.
class TestKeyboard {
public:
    TestKeyboard() {
        display_ = XOpenDisplay(fixtureDisplay().c_str());
        if (display_ == nullptr) {
            throw std::runtime_error("The fixture's display cannot be opened: " + fixtureDisplay());
        }
        XSetErrorHandler(&recordTestClientError);
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 10, 10, 200, 100, 0, 0, 0);
        XSelectInput(display_, window_, KeyPressMask | StructureNotifyMask);
        XMapRaised(display_, window_);
        if (!nextEventOf(MapNotify)) throw std::runtime_error("The test window was never mapped");
        focus();
    }

    // Lets go of every key it still holds (a failed test's too): the display
    // outlives the test.
    ~TestKeyboard() {
        while (!held_.empty()) release(held_.back());
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }

    TestKeyboard(const TestKeyboard&) = delete;
    TestKeyboard& operator=(const TestKeyboard&) = delete;

    void focus() {
        XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
        XSync(display_, False);
    }

    void press(KeySym keysym) { send(keysym, True); }
    void release(KeySym keysym) { send(keysym, False); }
    void tap(KeySym keysym) {
        press(keysym);
        release(keysym);
    }
    void pressAll(const std::vector<KeySym>& keys) {
        for (const KeySym key : keys) press(key);
    }
    void releaseAll(const std::vector<KeySym>& keys) {
        for (auto key = keys.rbegin(); key != keys.rend(); ++key) release(*key);
    }

    // The keys pressed in the window so far (their unshifted keysyms), after
    // every event the server has sent it: called once the server is known to
    // have handled a key, it tells whether the window got it.
    const std::vector<KeySym>& received() {
        XSync(display_, False);
        drain();
        return received_;
    }

    // Waits until `keysym` is pressed in the window; false after 30 s.
    bool waitFor(KeySym keysym) {
        return testsupport::waitUntil([&] {
            drain();
            for (const KeySym key : received_) {
                if (key == keysym) return true;
            }
            return false;
        });
    }

    bool contains(KeySym keysym) {
        for (const KeySym key : received()) {
            if (key == keysym) return true;
        }
        return false;
    }

private:
    void send(KeySym keysym, Bool down) {
        std::erase(held_, keysym);
        if (down) held_.push_back(keysym);
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), down, CurrentTime);
        XSync(display_, False);
    }

    void drain() {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == KeyPress && event.xkey.window == window_) {
                received_.push_back(XLookupKeysym(&event.xkey, 0));
            }
        }
    }

    bool nextEventOf(int type) {
        return testsupport::waitUntil([&] {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == type) return true;
            }
            return false;
        });
    }

    Display* display_ = nullptr;
    Window window_ = 0;
    std::vector<KeySym> received_;
    std::vector<KeySym> held_;
};

// A third X client that grabs key combinations on the root window, as another
// application would.
class GrabbingClient {
public:
    GrabbingClient() {
        display_ = XOpenDisplay(fixtureDisplay().c_str());
        if (display_ == nullptr) {
            throw std::runtime_error("The fixture's display cannot be opened: " + fixtureDisplay());
        }
        XSetErrorHandler(&recordTestClientError);
    }
    ~GrabbingClient() { XCloseDisplay(display_); }
    GrabbingClient(const GrabbingClient&) = delete;
    GrabbingClient& operator=(const GrabbingClient&) = delete;

    // Grabs `keysym` with `modifiers` and each lock state; whether the server
    // granted every grab.
    bool grab(KeySym keysym, unsigned modifiers) {
        XSync(display_, False);
        lastTestClientError() = Success;
        for (const unsigned lock : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)}) {
            XGrabKey(display_, XKeysymToKeycode(display_, keysym), modifiers | lock, DefaultRootWindow(display_), False,
                     GrabModeAsync, GrabModeAsync);
        }
        XSync(display_, False);
        return lastTestClientError() == Success;
    }

private:
    Display* display_ = nullptr;
};

// The actions delivered on a manual executor, pumped by the test thread.
struct ActionLog {
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    std::vector<HotkeyAction> actions;

    std::function<void(HotkeyAction)> handler() {
        return [this](HotkeyAction action) { actions.push_back(action); };
    }

    // Pumps the executor until `count` actions have arrived; false after 30 s.
    bool waitForCount(std::size_t count) {
        return testsupport::waitUntil([&] {
            executor->runUntilIdle();
            return actions.size() >= count;
        });
    }
};

}  // namespace auren::desktoptests

#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace auren {

// One client connection to an X display that watches keys from the root
// window: its key grabs (each made four times, for the Caps and Num lock
// states), its XInput2 raw key events and its key code look-ups. Every X
// error on the connection is caught here and never reaches Xlib's default
// handler (which ends the process); a lost server marks it broken instead of
// ending the process. Used by one thread at a time.
class X11KeyConnection {
public:
    enum class OpenFailure { noDisplay, missingExtensions };

    struct Opened {
        std::unique_ptr<X11KeyConnection> connection;
        std::optional<OpenFailure> failure;
    };

    // Which display, and what it must offer.
    struct Target {
        // The display's name; absent: the DISPLAY variable's; empty: none.
        std::optional<std::string> display;
        // XInput2 2.0 or later and XTest must be there.
        bool needsInputExtensions = true;
    };

    // A connection, or why none: no display could be opened, or it lacks
    // XInput2 2.0 or XTest.
    static Opened open(const Target& target);

    ~X11KeyConnection();
    X11KeyConnection(const X11KeyConnection&) = delete;
    X11KeyConnection& operator=(const X11KeyConnection&) = delete;

    Display* display() const noexcept { return display_; }
    Window root() const noexcept { return root_; }
    int descriptor() const noexcept { return ConnectionNumber(display_); }
    // The XInput extension's major opcode (its events' extension field).
    int inputOpcode() const noexcept { return inputOpcode_; }
    // The server went away; the connection answers nothing any more.
    bool broken() const noexcept { return broken_.load(); }
    // Whether the server has closed the connection, read from the socket
    // without Xlib (which would take the loss as fatal); marks it broken.
    bool serverClosed();

    // The first key code of `keysym` in the keyboard map; 0 when none has it.
    KeyCode keycode(KeySym keysym) const;
    // The modifier bits `keycode` sets (Mod1Mask for Alt_R, say); 0 for none.
    unsigned modifiersOf(KeyCode keycode) const;

    // Grabs `keycode` with `modifiers` on the root window, with each lock
    // state. Success (0) when every grab holds; otherwise the X error code of
    // the refusal (BadAccess: another client holds the combination), and
    // none of the four is left.
    int grabKey(KeyCode keycode, unsigned modifiers);
    // Releases this connection's grabs of `keycode` with `modifiers` (all
    // four); waits for the server.
    void ungrabKey(KeyCode keycode, unsigned modifiers);
    // Selects XInput2 raw key presses and releases on the root window; false
    // when the server refused.
    bool selectRawKeys();
    // The server reports held keys once, without a release between repeats.
    void detectAutoRepeat();
    // Runs `requests` and waits for the server's answer to them: the first X
    // error they caused, Success when none (BadImplementation once broken).
    int checkedRequests(const std::function<void()>& requests);

private:
    explicit X11KeyConnection(Display* display);
    // Runs `requests` and waits for the server's answer to them: the first X
    // error they caused, Success when none.
    template <class Requests>
    int checked(Requests requests);

    static void serverLost(Display* display, void* self);

    Display* display_ = nullptr;
    Window root_ = 0;
    int inputOpcode_ = 0;
    std::atomic<bool> broken_{false};
};

}  // namespace auren

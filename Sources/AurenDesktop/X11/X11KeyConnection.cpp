#include "AurenDesktop/X11/X11KeyConnection.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlibint.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <map>
#include <mutex>

namespace auren {

namespace {

// The lock states a grab is made for: none, Caps Lock, Num Lock (Mod2), both.
constexpr std::array<unsigned, 4> keyGrabLockStates{0u, unsigned{LockMask}, unsigned{Mod2Mask},
                                                    unsigned{LockMask | Mod2Mask}};

// The error caught on each open connection since its last checked requests:
// Xlib's error hook gives the display alone.
struct CaughtKeyErrors {
    std::mutex mutex;
    std::map<Display*, int> first;
};

CaughtKeyErrors& caughtKeyErrors() {
    static CaughtKeyErrors errors;
    return errors;
}

int catchKeyError(Display* display, xError* error, XExtCodes*, int* result) {
    CaughtKeyErrors& errors = caughtKeyErrors();
    {
        std::lock_guard lock(errors.mutex);
        const auto found = errors.first.find(display);
        if (found != errors.first.end() && found->second == Success) found->second = error->errorCode;
    }
    *result = 0;
    return True;
}

// The process's handler of lost connections before ours, for the
// connections that are not ours.
XIOErrorHandler& previousKeyIOHandler() {
    static XIOErrorHandler previous = nullptr;
    return previous;
}

// Xlib's default handler of a lost connection ends the process. For ours it
// returns, and the connection's own exit handler marks it broken.
int keyConnectionLost(Display* display) {
    {
        CaughtKeyErrors& errors = caughtKeyErrors();
        std::lock_guard lock(errors.mutex);
        if (errors.first.count(display) != 0) return 0;
    }
    return previousKeyIOHandler() != nullptr ? previousKeyIOHandler()(display) : 0;
}

}  // namespace

X11KeyConnection::Opened X11KeyConnection::open(const Target& target) {
    if (target.display && target.display->empty()) return {nullptr, OpenFailure::noDisplay};
    static std::once_flag handlerSet;
    std::call_once(handlerSet, [] { previousKeyIOHandler() = XSetIOErrorHandler(&keyConnectionLost); });
    Display* const display = XOpenDisplay(target.display ? target.display->c_str() : nullptr);
    if (display == nullptr) return {nullptr, OpenFailure::noDisplay};
    std::unique_ptr<X11KeyConnection> connection(new X11KeyConnection(display));
    int eventBase = 0;
    int errorBase = 0;
    int opcode = 0;
    const bool hasInput = XQueryExtension(display, "XInputExtension", &opcode, &eventBase, &errorBase) == True;
    if (hasInput) {
        // 2.2 asked for: raw events then come even while a grab is active.
        int major = 2;
        int minor = 2;
        const bool version = XIQueryVersion(display, &major, &minor) == Success && major >= 2;
        connection->inputOpcode_ = version ? opcode : 0;
    }
    int major = 0;
    int minor = 0;
    const bool hasTest = XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor) == True;
    if (target.needsInputExtensions && (connection->inputOpcode_ == 0 || !hasTest)) {
        return {nullptr, OpenFailure::missingExtensions};
    }
    return {std::move(connection), std::nullopt};
}

X11KeyConnection::X11KeyConnection(Display* display) : display_(display), root_(DefaultRootWindow(display)) {
    {
        CaughtKeyErrors& errors = caughtKeyErrors();
        std::lock_guard lock(errors.mutex);
        errors.first[display_] = Success;
    }
    // The hook of an extension of our own sees every error of this
    // connection first; one it takes never reaches the process-wide handler.
    XExtCodes* const codes = XAddExtension(display_);
    if (codes != nullptr) XESetError(display_, codes->extension, &catchKeyError);
    XSetIOErrorExitHandler(display_, &X11KeyConnection::serverLost, this);
}

X11KeyConnection::~X11KeyConnection() {
    // A lost connection is closed without a word to the server: Xlib would
    // meet the loss again, and its locks are not sound after one. The
    // extensions free what they keep for it, as a close would have them do.
    if (broken()) {
        display_->flags = display_->flags | XlibDisplayClosing;
        for (_XExtension* extension = display_->ext_procs; extension != nullptr; extension = extension->next) {
            if (extension->close_display != nullptr) extension->close_display(display_, &extension->codes);
        }
        // The screens' default GCs, which XFreeGC would free after telling
        // the server.
        for (int screen = 0; screen < display_->nscreens; ++screen) {
            GC gc = display_->screens[screen].default_gc;
            if (gc == nullptr) continue;
            _XFreeExtData(gc->ext_data);
            Xfree(gc);
            display_->screens[screen].default_gc = nullptr;
        }
    }
    XCloseDisplay(display_);
    CaughtKeyErrors& errors = caughtKeyErrors();
    std::lock_guard lock(errors.mutex);
    errors.first.erase(display_);
}

void X11KeyConnection::serverLost(Display*, void* self) { static_cast<X11KeyConnection*>(self)->broken_.store(true); }

bool X11KeyConnection::serverClosed() {
    char byte = 0;
    const ssize_t peeked = ::recv(descriptor(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    const bool closed = peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    if (closed) broken_.store(true);
    return closed;
}

template <class Requests>
int X11KeyConnection::checked(Requests requests) {
    CaughtKeyErrors& errors = caughtKeyErrors();
    XSync(display_, False);
    {
        std::lock_guard lock(errors.mutex);
        errors.first[display_] = Success;
    }
    requests();
    XSync(display_, False);
    std::lock_guard lock(errors.mutex);
    const int caught = errors.first[display_];
    errors.first[display_] = Success;
    return broken() && caught == Success ? BadImplementation : caught;
}

int X11KeyConnection::checkedRequests(const std::function<void()>& requests) { return checked(requests); }

KeyCode X11KeyConnection::keycode(KeySym keysym) const { return XKeysymToKeycode(display_, keysym); }

unsigned X11KeyConnection::modifiersOf(KeyCode keycode) const {
    XModifierKeymap* const map = XGetModifierMapping(display_);
    if (map == nullptr) return 0;
    unsigned found = 0;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int index = 0; index < map->max_keypermod; ++index) {
            if (map->modifiermap[modifier * map->max_keypermod + index] == keycode) found |= 1u << modifier;
        }
    }
    XFreeModifiermap(map);
    return found;
}

int X11KeyConnection::grabKey(KeyCode keycode, unsigned modifiers) {
    const int refused = checked([&] {
        for (const unsigned lock : keyGrabLockStates) {
            XGrabKey(display_, keycode, modifiers | lock, root_, False, GrabModeAsync, GrabModeAsync);
        }
    });
    // Only this client's grabs are released: another's stay as they were.
    if (refused != Success) ungrabKey(keycode, modifiers);
    return refused;
}

void X11KeyConnection::ungrabKey(KeyCode keycode, unsigned modifiers) {
    checked([&] {
        for (const unsigned lock : keyGrabLockStates) XUngrabKey(display_, keycode, modifiers | lock, root_);
    });
}

bool X11KeyConnection::selectRawKeys() {
    std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> mask{};
    XISetMask(mask.data(), XI_RawKeyPress);
    XISetMask(mask.data(), XI_RawKeyRelease);
    XIEventMask events{XIAllMasterDevices, static_cast<int>(mask.size()), mask.data()};
    return checked([&] { XISelectEvents(display_, root_, &events, 1); }) == Success;
}

void X11KeyConnection::detectAutoRepeat() {
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display_, True, &supported);
}

}  // namespace auren

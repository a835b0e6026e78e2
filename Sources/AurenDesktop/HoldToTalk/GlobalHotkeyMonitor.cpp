#include "AurenDesktop/HoldToTalk/GlobalHotkeyMonitor.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "AurenCore/Base/Log.hpp"
#include "AurenDesktop/HoldToTalk/HoldKeyState.hpp"
#include "AurenDesktop/X11/X11KeyConnection.hpp"
#include "AurenDesktop/X11/X11KeyReader.hpp"

namespace auren {

namespace {

constexpr unsigned holdCombinationModifiers = ControlMask | Mod1Mask;

X11KeyConnection::Target holdKeyTarget(const std::optional<std::string>& display) {
    return X11KeyConnection::Target{.display = display, .needsInputExtensions = true};
}

}  // namespace

// What the reader thread works with. `state`, the key codes and the Escape
// grab are the reader's alone once it runs; the session requests pass
// through the mutex.
struct GlobalHotkeyMonitor::Watch {
    HotkeyChoice shortcut;
    unsigned space = 0;
    HoldKeyState state;
    KeyCode escape = 0;
    std::vector<unsigned> escapeModifiers;
    bool escapeGrabbed = false;
    std::shared_ptr<std::atomic<bool>> delivering;
    std::shared_ptr<SyntheticKeyLedger> ledger;

    std::mutex mutex;
    std::condition_variable changed;
    bool wantedSession = false;
    std::uint64_t requested = 0;
    std::uint64_t applied = 0;
    bool ended = false;

    std::unique_ptr<X11KeyReader> reader;

    Watch(HotkeyChoice choice, HoldKeyState::Keys keys) : shortcut(choice), state(choice, keys) {}

    // Grabs Escape exactly while the state wants it. A combination another
    // client holds (a window manager's Alt+Escape) stays with that client:
    // the raw event still reports the press.
    void matchEscapeGrab(X11KeyConnection& connection) {
        const bool wanted = state.wantsEscape();
        if (wanted == escapeGrabbed || escape == 0) return;
        for (const unsigned modifiers : escapeModifiers) {
            if (!wanted) {
                connection.ungrabKey(escape, modifiers);
            } else if (const int refused = connection.grabKey(escape, modifiers); refused != Success) {
                Log("desktop").notice("Escape with modifiers %{public}s is held by another client (X error %{public}s)",
                                      {std::to_string(modifiers), std::to_string(refused)});
            }
        }
        escapeGrabbed = wanted;
    }

    std::optional<HotkeyAction> releaseCombination() {
        const std::optional<HotkeyAction> action = state.combinationReleased();
        if (ledger && action) ledger->setGrabbedKey(std::nullopt);
        return action;
    }

    std::optional<HotkeyAction> handle(X11KeyConnection& connection, XEvent& event) {
        if (event.type == GenericEvent && event.xcookie.extension == connection.inputOpcode()) {
            std::optional<HotkeyAction> action;
            if (XGetEventData(connection.display(), &event.xcookie) == True) {
                const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
                const auto keycode = static_cast<unsigned>(raw->detail);
                const bool press = event.xcookie.evtype == XI_RawKeyPress;
                const bool release = event.xcookie.evtype == XI_RawKeyRelease;
                const bool synthetic = ledger && (press || release) && ledger->consume(keycode, press);
                if (!synthetic && press) action = state.keyPressed(keycode);
                if (!synthetic && release) action = state.keyReleased(keycode);
                // The grabbing client gets no raw events while its grab is
                // active: a raw release of the combination's key means the
                // grab had ended (the typing layer pressed the key again
                // without the combination's modifiers), and the user let go.
                if (!synthetic && release && shortcut == HotkeyChoice::controlOptionSpace && keycode == space) {
                    action = releaseCombination();
                }
                XFreeEventData(connection.display(), &event.xcookie);
            }
            return action;
        }
        if (shortcut != HotkeyChoice::controlOptionSpace || (event.type != KeyPress && event.type != KeyRelease)) {
            return std::nullopt;
        }
        if (event.xkey.keycode == space) {
            // The typing layer lets the key go and presses it again to end
            // the grab while it types. Its release comes once, here or raw;
            // its press comes raw (before the grab takes it again) and here,
            // where it changes nothing while the combination is down.
            if (event.type == KeyRelease) {
                if (ledger && ledger->consume(space, false)) return std::nullopt;
                return releaseCombination();
            }
            const std::optional<HotkeyAction> action = state.combinationPressed();
            if (ledger && action) ledger->setGrabbedKey(space);
            return action;
        }
        // While the combination is held its grab has every key, and the
        // server sends the grabbing client no raw events: Escape comes here.
        if (event.type == KeyPress && event.xkey.keycode == escape && state.isDown()) {
            return state.keyPressed(escape);
        }
        return std::nullopt;
    }
};

GlobalHotkeyMonitor::GlobalHotkeyMonitor(Request request)
    : request_(std::move(request)),
      onAction_(std::make_shared<std::function<void(HotkeyAction)>>(request_.onAction)) {}

GlobalHotkeyMonitor::~GlobalHotkeyMonitor() { stop(); }

void GlobalHotkeyMonitor::start() {
    if (watch_) return;
    X11KeyConnection::Opened opened = X11KeyConnection::open(holdKeyTarget(request_.display));
    if (!opened.connection) throw HotkeyStartError::accessibilityNotGranted();
    X11KeyConnection& connection = *opened.connection;
    const KeyCode rightAlt = connection.keycode(XK_Alt_R);
    const KeyCode escape = connection.keycode(XK_Escape);
    auto watch = std::make_unique<Watch>(request_.shortcut, HoldKeyState::Keys{rightAlt, escape});
    watch->escape = escape;
    watch->escapeModifiers = {0};
    if (request_.shortcut == HotkeyChoice::controlOptionSpace) {
        const KeyCode space = connection.keycode(XK_space);
        watch->space = space;
        if (space == 0 || connection.grabKey(space, holdCombinationModifiers) != Success) {
            throw HotkeyStartError::tapRefused();
        }
        watch->escapeModifiers.push_back(holdCombinationModifiers);
    } else if (const unsigned held = connection.modifiersOf(rightAlt); held != 0) {
        watch->escapeModifiers.push_back(held);
    }
    // Closing the connection (as the error leaves this scope) drops the grab.
    if (!connection.selectRawKeys()) throw HotkeyStartError::runLoopUnavailable();
    connection.detectAutoRepeat();
    watch->state.setSessionActive(sessionActive_);
    watch->wantedSession = sessionActive_;
    watch->matchEscapeGrab(connection);

    watch->delivering = std::make_shared<std::atomic<bool>>(true);
    watch->ledger = request_.syntheticKeys;
    if (watch->ledger) {
        watch->ledger->clear();
        watch->ledger->setGrabbedKey(std::nullopt);
    }
    Watch* const raw = watch.get();
    // Each action reaches the handler on the executor while the watch lasts.
    auto deliver = [executor = request_.executor, onAction = onAction_, delivering = watch->delivering](
                       HotkeyAction action) {
        executor->post([onAction, delivering, action] {
            if (delivering->load() && *onAction) (*onAction)(action);
        });
    };
    watch->reader = X11KeyReader::start(X11KeyReader::Request{
        .connection = std::move(opened.connection),
        .onEvent =
            [raw, deliver](X11KeyConnection& reading, XEvent& event) {
                const std::optional<HotkeyAction> action = raw->handle(reading, event);
                raw->matchEscapeGrab(reading);
                if (action) deliver(*action);
            },
        .onWake =
            [raw](X11KeyConnection& reading) {
                std::uint64_t generation = 0;
                bool active = false;
                {
                    std::lock_guard lock(raw->mutex);
                    generation = raw->requested;
                    active = raw->wantedSession;
                }
                raw->state.setSessionActive(active);
                raw->matchEscapeGrab(reading);
                std::lock_guard lock(raw->mutex);
                raw->applied = generation;
                raw->changed.notify_all();
            },
        .onEnd =
            [raw] {
                std::lock_guard lock(raw->mutex);
                raw->ended = true;
                raw->changed.notify_all();
            },
        .env = request_.env,
    });
    if (!watch->reader) throw HotkeyStartError::runLoopUnavailable();
    watch_ = std::move(watch);
}

void GlobalHotkeyMonitor::stop() noexcept {
    if (!watch_) return;
    watch_->delivering->store(false);
    watch_->reader->stop();
    if (watch_->ledger) watch_->ledger->setGrabbedKey(std::nullopt);
    watch_.reset();
}

void GlobalHotkeyMonitor::setSessionActive(bool active) {
    sessionActive_ = active;
    if (!watch_) return;
    Watch& watch = *watch_;
    std::unique_lock lock(watch.mutex);
    watch.wantedSession = active;
    const std::uint64_t generation = ++watch.requested;
    lock.unlock();
    watch.reader->wake();
    lock.lock();
    watch.changed.wait(lock, [&] { return watch.applied >= generation || watch.ended; });
}

std::optional<HotkeyStartError> GlobalHotkeyMonitor::probe(const ProbeRequest& request) {
    X11KeyConnection::Opened opened = X11KeyConnection::open(holdKeyTarget(request.display));
    if (!opened.connection) return HotkeyStartError::accessibilityNotGranted();
    X11KeyConnection& connection = *opened.connection;
    if (request.shortcut == HotkeyChoice::controlOptionSpace) {
        const KeyCode space = connection.keycode(XK_space);
        if (space == 0 || connection.grabKey(space, holdCombinationModifiers) != Success) {
            return connection.broken() ? HotkeyStartError::accessibilityNotGranted() : HotkeyStartError::tapRefused();
        }
        connection.ungrabKey(space, holdCombinationModifiers);
    }
    return std::nullopt;
}

}  // namespace auren

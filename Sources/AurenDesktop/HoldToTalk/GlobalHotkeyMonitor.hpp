#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Dictation/HotkeyAction.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenDesktop/HoldToTalk/HotkeyStartError.hpp"
#include "AurenDesktop/Hotkeys/HotkeyChoice.hpp"
#include "AurenDesktop/X11/SyntheticKeyLedger.hpp"

namespace auren {

// The hold-to-talk key on the X display. Control–Alt–Space is grabbed on the
// root window (so while it is held every key comes here); the right Alt key
// is watched through XInput2 raw key events, without a grab, so the focused
// application still gets the other keys. Escape is grabbed, and reported as
// `cancelled`, only while the key is down or a session is active. The
// display is read on a thread of the monitor's own; every action goes to
// `onAction` on the executor, and none after stop().
class GlobalHotkeyMonitor {
public:
    struct Request {
        HotkeyChoice shortcut = HotkeyChoice::rightOption;
        std::function<void(HotkeyAction)> onAction;
        // Where `onAction` runs (the app's main executor).
        std::shared_ptr<Executor> executor;
        std::reference_wrapper<const SystemEnv> env;
        // The X display's name; absent: the DISPLAY variable's; empty: none.
        std::optional<std::string> display;
        // Shared with the typing layer: the key events it announces there
        // are its own, not the user's, and are passed over; the watch tells
        // it the key of its active grab. None: every event is the user's.
        std::shared_ptr<SyntheticKeyLedger> syntheticKeys{};
    };

    struct ProbeRequest {
        std::optional<std::string> display;
        // Only Control–Alt–Space has a grab that can be refused.
        HotkeyChoice shortcut = HotkeyChoice::controlOptionSpace;
    };

    // Watches nothing until start().
    explicit GlobalHotkeyMonitor(Request request);
    // Stops the watch.
    ~GlobalHotkeyMonitor();
    GlobalHotkeyMonitor(const GlobalHotkeyMonitor&) = delete;
    GlobalHotkeyMonitor& operator=(const GlobalHotkeyMonitor&) = delete;

    // Grabs the key and starts the reader; throws HotkeyStartError, leaving
    // nothing grabbed. Does nothing while already started.
    void start();
    // Releases the grabs and joins the reader; no action is delivered
    // afterwards, not even one already on its way. Callable more than once.
    void stop() noexcept;
    // Whether a dictation session is active (Escape then cancels it). Returns
    // once the reader has grabbed or released Escape to match.
    void setSessionActive(bool active);

    // Whether the key could be watched now, grabbing it and releasing it at
    // once (nothing is left grabbed): accessibilityNotGranted without a
    // display or its extensions, tapRefused when another client holds
    // Control–Alt–Space; never runLoopUnavailable.
    static std::optional<HotkeyStartError> probe(const ProbeRequest& request);

private:
    struct Watch;

    Request request_;
    std::shared_ptr<std::function<void(HotkeyAction)>> onAction_;
    std::unique_ptr<Watch> watch_;
    bool sessionActive_ = false;
};

}  // namespace auren

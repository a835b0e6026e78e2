#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenDesktop/Chord/ChordHotkeyError.hpp"

namespace auren {

// A global key chord grabbed on the X display's root window (with each Caps
// and Num lock state), whose presses go to `onPress` on the executor once
// the chord's key is released (the keyboard grab the press started has
// ended then). The display is read on a thread of the chord's own; a held
// chord's repeats count once.
class ChordHotkey {
public:
    struct Chord {
        // The key's X keysym (XK_r is 0x72) and the modifier mask (ControlMask
        // 0x4, Mod1Mask 0x8 for Alt, Mod4Mask 0x40 for Super).
        unsigned long keysym = 0;
        unsigned modifiers = 0;
        std::string title;
    };

    // Ctrl+Alt+Super+R: reads the selected text aloud.
    static const Chord& readSelection();

    struct Request {
        Chord chord;
        std::function<void()> onPress;
        std::shared_ptr<Executor> executor;
        std::reference_wrapper<const SystemEnv> env;
        // The X display's name; absent: the DISPLAY variable's; empty: none.
        std::optional<std::string> display;
    };

    // Keeps the chord and the press function; registers nothing.
    explicit ChordHotkey(Request request);
    ~ChordHotkey();
    ChordHotkey(const ChordHotkey&) = delete;
    ChordHotkey& operator=(const ChordHotkey&) = delete;

    const Chord& chord() const noexcept { return request_.chord; }

    // Grabs the chord and starts the reader; throws ChordHotkeyError, leaving
    // nothing grabbed. Does nothing while already started.
    void start();
    // Releases the chord and joins the reader; no press is delivered
    // afterwards. Callable more than once.
    void stop() noexcept;

private:
    struct Watch;

    Request request_;
    std::unique_ptr<Watch> watch_;
};

}  // namespace auren

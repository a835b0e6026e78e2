#pragma once

#include <cstdint>
#include <string>

#include "AurenDesktop/Hotkeys/HotkeyChoice.hpp"
#include "AurenDictation/Controller/DictationSessionPolicy.hpp"

namespace auren {

// The dictation switch's fields, shared by the application delegate, the
// switch and the language side; used on the main executor only.
struct DictationSwitchState {
    // Dictation is on: the hold-to-talk key is watched.
    bool enabled = false;
    // An enable attempt runs.
    bool enabling = false;
    // A speech model install runs.
    bool installingAssets = false;
    // Raised by every enable attempt and every disable; an attempt whose
    // number is no longer current does nothing more.
    std::uint64_t enableGeneration = 0;
    // The status line.
    std::string message;
    HotkeyChoice shortcut = HotkeyChoice::rightOption;
    // Sleep and a switched-away session, and whether dictation comes back.
    DictationSessionPolicy session;
};

}  // namespace auren

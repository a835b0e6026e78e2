#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "AurenDesktop/Hotkeys/HotkeyChoice.hpp"

namespace auren {

// What the setup assistant works through besides the dictation parts: the
// program its one self-reopen starts again, the test of the hold-to-talk
// key's watch, and the speaker-model side's state that its resumed download
// reads and shows. Every member may be empty: no reopen, a probe that
// settles nothing, no tool to run, no install message. `live` gives the
// app's own; tests give theirs.
struct SetupAssistantParts {
    // The Murmel executable, taken at start.
    std::filesystem::path appExecutable{};
    // Makes the key's watch and releases it at once: false when it works,
    // true when the display refuses the key without Input Monitoring, none
    // when nothing can be told yet (no display, no extensions).
    std::function<std::optional<bool>(HotkeyChoice shortcut)> probeHotkey{};
    // The murmel tool can be run for the speaker models.
    std::function<bool()> toolAvailable{};
    // The speaker-model install's message (progress, or the resumed wait),
    // and setting or clearing it.
    std::function<std::optional<std::string>()> speakerModelInstall{};
    std::function<void(const std::optional<std::string>&)> setSpeakerModelInstall{};

    // The app's: the running program and the display's key probe; the
    // speaker-model side is left to its own stage.
    static SetupAssistantParts live();
};

}  // namespace auren

#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AurenAppModel/Dictation/Control/DictationDestination.hpp"
#include "AurenDesktop/Frontmost/ActiveApplication.hpp"
#include "AurenDesktop/Hotkeys/HotkeyChoice.hpp"
#include "AurenDesktop/Insertion/TextInsertion.hpp"

namespace auren {

struct SystemEnv;
class SyntheticKeyLedger;

// What a key press asks of the desktop: the frontmost application, the
// focused field's calls (secure input, the focus, the field capture), and
// the applications that are typed into (a terminal, a web editor, any
// focused window). `live` gives the X display's; tests give fakes.
struct DictationTargets {
    // The frontmost application; none without one (or one naming no process).
    std::function<std::optional<ActiveApplication::Application>()> frontmost;
    std::shared_ptr<const TextInsertion> fields;
    // The frontmost terminal, pinned to its focused window; none for another
    // application; throws when its focus cannot be pinned.
    std::function<std::optional<KeystrokeDestination>(HotkeyChoice shortcut)> captureTerminal;
    std::function<std::optional<KeystrokeDestination>()> captureWebEditor;
    std::function<std::optional<KeystrokeDestination>()> captureEditableField;
    // The name of the application of `pid`; none when unknown.
    std::function<std::optional<std::string>(int pid)> applicationName;

    // No desktop: no frontmost application, no focus, nothing secure,
    // nothing captured (a field capture throws `unsupported`).
    static DictationTargets none(const SystemEnv& env);
    // The X display of DISPLAY through the desktop layer. `watched` tells
    // the key being watched: while Control–Alt–Space is held the app's own
    // grab holds the keyboard (another client's grab would have kept the
    // press from the app), so no grab counts as a password prompt's then.
    // `syntheticKeys` is the ledger the key's watch shares with the typing.
    static DictationTargets live(const SystemEnv& env, std::function<HotkeyChoice()> watched,
                                 std::shared_ptr<SyntheticKeyLedger> syntheticKeys = nullptr);
    // Each empty member replaced by none()'s.
    DictationTargets completed(const SystemEnv& env) &&;
};

}  // namespace auren

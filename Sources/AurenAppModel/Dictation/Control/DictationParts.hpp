#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AurenAppModel/Dictation/Control/DictationTargets.hpp"
#include "AurenAppModel/Dictation/Control/HotkeyWatch.hpp"
#include "AurenCore/Base/Environment.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Dictation/HotkeyAction.hpp"
#include "AurenDesktop/Hotkeys/HotkeyChoice.hpp"
#include "AurenSpeech/Service/SpeechService.hpp"

namespace auren {

class OnDeviceModel;
struct SystemEnv;

// What the dictation switch and language work through of the system: the
// speech service (its locale lists, model status and installs; blocking
// calls, run on the worker pool), the permissions, the hold-to-talk key's
// watch, the frontmost application and the environment the preferred
// language is read from. `live` gives the app's own; tests give fakes.
struct DictationParts {
    SpeechService speech;
    // "authorized", "denied" or "unknown"; never asks.
    std::function<std::string()> microphonePermission;
    // Text can be typed and read in other applications (XTest).
    std::function<bool()> accessibilityTrusted;
    // Asks for the microphone; answers at once whether it is usable.
    std::function<bool()> requestMicrophone;
    // A watch of `shortcut` whose actions reach `onAction` on the main
    // executor.
    std::function<std::unique_ptr<HotkeyWatch>(HotkeyChoice shortcut, std::function<void(HotkeyAction)> onAction)>
        makeHotkeyWatch;
    // The frontmost application's process id, none when unknown.
    std::function<std::optional<int>()> frontmostProcess;
    Environment environment;
    // What a key press reads of the desktop (empty members: none of it).
    DictationTargets targets{};
    // The running program is no longer the one on disk (empty: never).
    std::function<bool()> programReplaced{};
    // The local model the dictation's fix and spoken code may ask (none:
    // no model, spoken code by its rules alone).
    std::shared_ptr<OnDeviceModel> localModel{};

    // The app's: the local speech engine, the sound server's microphone
    // (`MicrophoneAvailability`),
    // the X display's XTest, GlobalHotkeyMonitor, the active window, the
    // process's environment, the desktop's targets, and the program this
    // process runs as it is on disk now (`ExecutableReplacement`), and the
    // process's local model (`OnDeviceModel::shared`).
    static DictationParts live(const SystemEnv& env, std::shared_ptr<Executor> main, Environment environment);
};

}  // namespace auren

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "AurenAppModel/Dictation/Control/DictationContext.hpp"
#include "AurenAppModel/Dictation/Control/DictationLanguageControl.hpp"
#include "AurenAppModel/Dictation/Control/HotkeyWatch.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenDictation/Controller/DictationSessionPolicy.hpp"

namespace auren {

// The dictation switch: turning hold-to-talk dictation on (the permissions,
// the speech model check, the key's watch) and off, pausing it around sleep
// and a switched-away session, the microphone request and the permission
// hints. Used on the main executor only; its enable attempt is a task that
// holds it weakly and does nothing once its attempt is superseded. Held by
// std::shared_ptr (see make).
class DictationSwitch : public std::enable_shared_from_this<DictationSwitch> {
public:
    static constexpr const char* grantMessage =
        "Grant Microphone and Accessibility access in Murmel Settings, then enable dictation.";
    static constexpr const char* checkingMessage = "Checking local speech assets\u2026";
    static constexpr const char* pausedMessage = "Paused \u2014 dictation resumes when you return";
    static constexpr const char* microphoneGrantedMessage = "Microphone access granted; enable dictation when ready";
    static constexpr const char* microphoneHint =
        "check that a microphone is connected and not muted in the sound settings.";
    static constexpr const char* microphonePane = "Privacy_Microphone";
    static constexpr const char* enabledKey = "dictationEnabled";
    static constexpr const char* needsInputMonitoringKey = "hotkeyNeedsInputMonitoring";

    static std::shared_ptr<DictationSwitch> make(DictationContext context,
                                                 std::shared_ptr<DictationLanguageControl> language);
    // Stops the key's watch; a running attempt goes no further.
    ~DictationSwitch();
    DictationSwitch(const DictationSwitch&) = delete;
    DictationSwitch& operator=(const DictationSwitch&) = delete;

    // "Right Alt" or "Control–Alt–Space".
    static std::string shortcutTitle(HotkeyChoice shortcut);
    static std::string readyMessage(HotkeyChoice shortcut);
    static std::string disabledMessage(HotkeyChoice shortcut);
    static std::string microphoneDeniedMessage();

    // Switches dictation on; returns at once, the check runs as a task.
    // Nothing while it is on or turning on, a model installs, the session is
    // interrupted or the app refuses to dictate.
    void enable();
    // Switches dictation off at once; `persist` stores the choice.
    void disable(bool persist);
    // An interruption begins (`suspending`) or ends.
    void dictationSessionChanged(DictationSessionPolicy::Interruption interruption, bool suspending);
    // Asks for the microphone and reports the answer in the status line.
    void requestMicrophone();
    // The system's privacy pane named by `anchor`: this system has none; the
    // microphone's shows its hint in the status line, the others nothing.
    void openPrivacySettings(std::string_view anchor);
    // The setup assistant's wish that dictation turn on once the speech
    // model is installed: true stores it, false removes it.
    void setEnableWhenSpeechModelInstalled(bool enable);

    // Drops what runs: the enable attempt (its late answer changes nothing)
    // and the microphone request (the quit's tear-down).
    void cancelTasks();

    // The key is watched.
    bool watching() const noexcept { return monitor_ != nullptr; }
    // Tells the key's watch whether a dictation session is active (Escape
    // cancels it then); nothing while the key is not watched.
    void setSessionActive(bool active) {
        if (monitor_) monitor_->setSessionActive(active);
    }
    // Stops the key's watch and forgets it (the quit's tear-down).
    void stopWatching() noexcept;

private:
    DictationSwitch(DictationContext context, std::shared_ptr<DictationLanguageControl> language);

    static Task<void> enabling(std::weak_ptr<DictationSwitch> weak, std::uint64_t generation);
    static Task<void> requesting(std::weak_ptr<DictationSwitch> weak, std::function<bool()> request);
    bool superseded(std::uint64_t generation, const std::stop_token& token) const;
    void storeFlag(const char* key, bool value) const;
    // A failed check or start: `message` shown unless the attempt's language
    // changed meanwhile (then it starts over).
    void enableFailed(const std::string& locale, SpeechBackend backend, const std::string& message, bool tapRefused);

    DictationContext context_;
    std::shared_ptr<DictationLanguageControl> language_;
    std::optional<LaunchedTask<void>> enableTask_;
    std::optional<LaunchedTask<void>> microphoneTask_;
    std::unique_ptr<HotkeyWatch> monitor_;
};

}  // namespace auren

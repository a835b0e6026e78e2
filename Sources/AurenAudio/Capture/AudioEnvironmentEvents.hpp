#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "AurenAudio/Capture/ReasonBuffer.hpp"
#include "AurenAudio/Capture/SystemAudioListener.hpp"
#include "AurenAudio/Capture/UnlockObserver.hpp"

namespace auren {

// Gathers, between two polls, why a recording that waits for audio should
// try to capture again at once: the audio devices or the default input
// changed, or the screen was unlocked. Watching starts at construction and
// never fails: a watch that cannot be set up is logged and left out.
class AudioEnvironmentEvents {
public:
    static constexpr std::string_view audioDevicesChanged = "audioDevicesChanged";
    static constexpr std::string_view screenUnlocked = "screenUnlocked";

    explicit AudioEnvironmentEvents(const SystemBusConnector& bus = SystemBusConnector::live());
    ~AudioEnvironmentEvents();

    AudioEnvironmentEvents(const AudioEnvironmentEvents&) = delete;
    AudioEnvironmentEvents& operator=(const AudioEnvironmentEvents&) = delete;

    // The reasons gathered since the previous call, in order of first
    // arrival, each once.
    std::vector<std::string> pendingReasons() { return buffer_->take(); }

    // Stops every watch and closes the buffer: later events add nothing and
    // pendingReasons() answers nothing. Harmless more than once.
    void stop();

private:
    const std::shared_ptr<ReasonBuffer> buffer_;
    std::unique_ptr<SystemAudioListener> devices_;
    std::unique_ptr<SystemAudioListener> defaultInput_;
    std::unique_ptr<UnlockObserver> unlock_;
};

}  // namespace auren

/*
 * Two audio listeners and an unlock observer feed one shared buffer of reasons, which the owner
 * empties by polling. Each callback holds its own reference to that buffer, not to this object, so
 * an event never touches the object's members.
 */
#include "AurenAudio/Capture/AudioEnvironmentEvents.hpp"

#include "AurenCore/Base/Log.hpp"

namespace auren {

AudioEnvironmentEvents::AudioEnvironmentEvents(const SystemBusConnector& bus)
    : buffer_(std::make_shared<ReasonBuffer>()) {
    const Log log("capture");
    devices_ = std::make_unique<SystemAudioListener>(SystemAudioListener::Selector::devices, "ca.tavaro.auren.devices",
                                                     [buffer = buffer_] { buffer->add(audioDevicesChanged); });
    if (!devices_->installed()) log.error("Cannot watch the audio device list; waiting recordings retry on schedule");
    // Both audio watches add the same reason, so a new device that also becomes the default input
    // is reported once per poll.
    defaultInput_ = std::make_unique<SystemAudioListener>(SystemAudioListener::Selector::defaultInput,
                                                          "ca.tavaro.auren.default-input-events",
                                                          [buffer = buffer_] { buffer->add(audioDevicesChanged); });
    if (!defaultInput_->installed()) log.error("Cannot watch the default input device");
    unlock_ = std::make_unique<UnlockObserver>([buffer = buffer_] { buffer->add(screenUnlocked); }, bus);
}

AudioEnvironmentEvents::~AudioEnvironmentEvents() { stop(); }

// The destructor calls this again after an explicit stop, so each step has to tolerate repetition.
void AudioEnvironmentEvents::stop() {
    devices_->remove();
    defaultInput_->remove();
    unlock_->remove();
    buffer_->close();
}

}  // namespace auren

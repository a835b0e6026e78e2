/*
 * Fills the function table through which AudioCapture reaches the clock, the devices and the sound
 * server. The permission request, the microphone engine and the system stream each capture the
 * same `standby`, which may be null. The shared pointer keeps it alive as long as a copy of the
 * table exists.
 */
#include "AurenAudio/Capture/AudioCapturePlatform.hpp"

#include "AurenAudio/Capture/BuiltInMicrophone.hpp"
#include "AurenAudio/Capture/HostClock.hpp"
#include "AurenAudio/Capture/MicrophonePermission.hpp"
#include "AurenAudio/Capture/PulseMicrophoneEngine.hpp"
#include "AurenAudio/Capture/PulseSourceStandby.hpp"
#include "AurenAudio/Capture/PulseSystemAudioStream.hpp"
#include "AurenAudio/Capture/SystemAudioListener.hpp"

namespace auren {

AudioCapturePlatform AudioCapturePlatform::live(std::shared_ptr<PulseSourceStandby> standby) {
    AudioCapturePlatform platform;
    platform.hostSeconds = [] { return hostClockSeconds(); };
    // With a standby, the request is handed to it as a function instead of being made here.
    platform.requestMicrophoneAccess = [standby] {
        if (!standby) return MicrophonePermission::request();
        return standby->microphoneAccess([] { return MicrophonePermission::request(); });
    };
    platform.devices = [] { return BuiltInMicrophone::devices(); };
    platform.makeEngine = [standby]() -> std::unique_ptr<MicrophoneEngine> {
        return std::make_unique<PulseMicrophoneEngine>(standby);
    };
    platform.systemAudioContent = [] { return PulseSystemAudioStream::content(); };
    platform.makeSystemStream = [standby](const SystemStreamConfiguration& configuration,
                                          SystemStreamOutput output) -> std::unique_ptr<SystemAudioStream> {
        return std::make_unique<PulseSystemAudioStream>(configuration, std::move(output), standby);
    };
    platform.watchDefaultDevice = [](SystemAudioListener::Selector device, const std::string& label,
                                     std::function<void()> handler) {
        // Held by shared_ptr because std::function needs a copyable target. The returned function
        // keeps the listener alive, so whoever watches must hold on to it and call it to stop.
        auto listener = std::make_shared<SystemAudioListener>(device, label, std::move(handler));
        return std::function<void()>([listener] { listener->remove(); });
    };
    return platform;
}

}  // namespace auren

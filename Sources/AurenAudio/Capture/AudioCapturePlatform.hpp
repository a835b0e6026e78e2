#pragma once

#include <functional>
#include <memory>
#include <string>

#include "AurenAudio/Capture/InputDevices.hpp"
#include "AurenAudio/Capture/MicrophoneEngine.hpp"
#include "AurenAudio/Capture/SystemAudioListener.hpp"
#include "AurenAudio/Capture/SystemAudioStream.hpp"

namespace auren {

class PulseSourceStandby;

// What audio capture needs of the system, as functions, so that every
// decision of the capture can run against fakes.
struct AudioCapturePlatform {
    // The host clock in seconds (CLOCK_MONOTONIC).
    std::function<double()> hostSeconds;
    // Asks for the right to record; false when it is refused.
    std::function<bool()> requestMicrophoneAccess;
    std::function<InputDevices()> devices;
    std::function<std::unique_ptr<MicrophoneEngine>()> makeEngine;
    // What system audio there is; throws AurenError when it cannot be read.
    std::function<SystemAudioContent()> systemAudioContent;
    // Throws AurenError when the stream cannot be made.
    std::function<std::unique_ptr<SystemAudioStream>(const SystemStreamConfiguration&, SystemStreamOutput)>
        makeSystemStream;
    // Watches the default input or output device on a serial queue with this
    // label; returns the function that stops the watching.
    std::function<std::function<void()>(SystemAudioListener::Selector device, const std::string& label,
                                        std::function<void()> handler)>
        watchDefaultDevice;

    // Over the sound server; `standby`, when given, holds the sources of a
    // stopped capture until the next one starts on them.
    static AudioCapturePlatform live(std::shared_ptr<PulseSourceStandby> standby = nullptr);
};

}  // namespace auren

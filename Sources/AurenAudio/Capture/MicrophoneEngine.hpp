#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "AurenAudio/Capture/InputDevice.hpp"

namespace auren {

// The format the microphone delivers: frames per second and channels.
struct MicrophoneFormat {
    double sampleRate = 0;
    int channels = 0;

    bool operator==(const MicrophoneFormat&) const = default;
};

// When a tap buffer's first frame was captured: on the host clock, and as a
// position in the engine's stream of samples. Either may be missing.
struct MicrophoneTimeStamp {
    std::optional<double> hostSeconds;
    std::optional<std::int64_t> sampleTime;
};

// One buffer of the tap: interleaved 32-bit float samples in the format the
// tap was installed with.
struct MicrophoneTapBuffer {
    std::vector<float> samples;
    MicrophoneTimeStamp time;
};

// The audio engine that records the microphone: an input on one device (the
// default input unless pinned), a tap delivering buffers of the installed size
// (an engine may hand over larger ones once its first is out), start
// and stop, and a notice when the device configuration under it changes.
// Callbacks come from the engine's own thread.
class MicrophoneEngine {
public:
    virtual ~MicrophoneEngine() = default;

    // The current format of the input; a rate of 0 when it cannot be read.
    virtual MicrophoneFormat inputFormat() = 0;
    // Records this device from now on and never moves to another one.
    // Throws AurenError::unavailable when the device cannot be selected.
    virtual void pin(const InputDevice& device) = 0;
    virtual void installTap(MicrophoneFormat format, std::uint32_t bufferFrames,
                            std::function<void(MicrophoneTapBuffer)> tap) = 0;
    // Hands the tap what the running engine captured before the call, then
    // calls it no more.
    virtual void removeTap() = 0;
    // Starts (or starts again after a configuration change); throws AurenError.
    virtual void start() = 0;
    virtual void stop() = 0;
    // The handler called when the device configuration changes; an empty one
    // removes it. After it returns the old handler is no longer called.
    virtual void observeConfigurationChanges(std::function<void()> handler) = 0;
};

}  // namespace auren

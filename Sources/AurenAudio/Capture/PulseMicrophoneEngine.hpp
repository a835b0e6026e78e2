#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AurenAudio/Capture/MicrophoneEngine.hpp"
#include "AurenCore/Base/AurenError.hpp"

namespace auren {

class PulseConnection;
class PulseRecordStream;
class PulseError;
class PulseSourceStandby;

// The microphone engine over the sound server: a record stream on the
// default source, which the server moves along when the default changes, or
// on one named source that it never moves (pinned). Samples come as 32-bit
// floats in the source's own rate and channels; the tap's buffers (the
// first of the installed size, the later ones of half a second) are timed
// by the server's stream timing. A moved or ended stream is a configuration
// change.
class PulseMicrophoneEngine final : public MicrophoneEngine {
public:
    // Connects to the sound server; without one the input format reads as
    // unusable rather than failing here.
    PulseMicrophoneEngine();
    // The same, its source held in `standby` from a stop to the next start.
    explicit PulseMicrophoneEngine(std::shared_ptr<PulseSourceStandby> standby);
    ~PulseMicrophoneEngine() override;

    MicrophoneFormat inputFormat() override;
    void pin(const InputDevice& device) override;
    void installTap(MicrophoneFormat format, std::uint32_t bufferFrames,
                    std::function<void(MicrophoneTapBuffer)> tap) override;
    void removeTap() override;
    void start() override;
    void stop() override;
    void observeConfigurationChanges(std::function<void()> handler) override;

    // What a record stream on a microphone that fails to start means to the
    // user: the permission message when the server refused us.
    static AurenError startFailure(const PulseError& error);

private:
    std::shared_ptr<PulseSourceStandby> standby_;
    std::unique_ptr<PulseConnection> connection_;
    std::optional<std::string> pinned_;
    MicrophoneFormat tapFormat_;
    std::uint32_t bufferFrames_ = 0;
    // Both handlers are set under the connection's lock and called from its
    // loop thread.
    std::function<void(MicrophoneTapBuffer)> tap_;
    std::function<void()> configurationHandler_;
    std::unique_ptr<PulseRecordStream> stream_;
};

}  // namespace auren

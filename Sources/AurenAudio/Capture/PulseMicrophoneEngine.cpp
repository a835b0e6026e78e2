/*
 * Captures a microphone over one sound server connection, made at construction. The pin, tap
 * format and buffer size are only stored when set; start() builds a new record stream from them,
 * so a change takes effect at the next start. The stream's buffers and events reach the stored
 * handlers with the loop's lock held.
 */
#include "AurenAudio/Capture/PulseMicrophoneEngine.hpp"

#include <pulse/def.h>

#include <algorithm>
#include <utility>

#include "AurenAudio/Capture/MicrophonePermission.hpp"
#include "AurenAudio/Capture/PulseConnection.hpp"
#include "AurenAudio/Capture/PulseRecordStream.hpp"
#include "AurenCore/Base/AurenError.hpp"

namespace auren {

PulseMicrophoneEngine::PulseMicrophoneEngine() : PulseMicrophoneEngine(nullptr) {}

PulseMicrophoneEngine::PulseMicrophoneEngine(std::shared_ptr<PulseSourceStandby> standby)
    : standby_(std::move(standby)) {
    try {
        connection_ = std::make_unique<PulseConnection>("Murmel microphone", "auren.capture");
    } catch (const PulseError&) {
        // A null connection_ marks the server as unreachable; the other methods test it instead of
        // connecting again.
        connection_.reset();
    }
}

PulseMicrophoneEngine::~PulseMicrophoneEngine() {
    // The stream takes the connection's lock to disconnect, so it has to go first.
    stream_.reset();
    connection_.reset();
}

MicrophoneFormat PulseMicrophoneEngine::inputFormat() {
    if (!connection_) return {};
    try {
        const std::string name = pinned_ ? *pinned_ : connection_->serverInfo().defaultSourceName;
        if (name.empty()) return {};
        const auto source = connection_->source(name);
        if (!source) return {};
        return {static_cast<double>(source->sampleRate), source->channels};
    } catch (const PulseError&) {
        return {};
    }
}

void PulseMicrophoneEngine::pin(const InputDevice& device) {
    if (!connection_) {
        throw AurenError::unavailable("Cannot select the built-in microphone: the sound server is not reachable.");
    }
    try {
        if (!connection_->source(device.uid)) {
            throw AurenError::unavailable("Cannot select the built-in microphone (sound server error " +
                                          std::to_string(PA_ERR_NOENTITY) + ").");
        }
    } catch (const PulseError& error) {
        throw AurenError::unavailable("Cannot select the built-in microphone (sound server error " +
                                      std::to_string(error.code()) + ").");
    }
    // Reached only when the source was found, so a failed pin keeps the previous choice.
    pinned_ = device.uid;
}

void PulseMicrophoneEngine::installTap(MicrophoneFormat format, std::uint32_t bufferFrames,
                                       std::function<void(MicrophoneTapBuffer)> tap) {
    tapFormat_ = format;
    bufferFrames_ = bufferFrames;
    if (!connection_) return;
    PulseConnection::Lock lock(*connection_);
    tap_ = std::move(tap);
}

void PulseMicrophoneEngine::removeTap() {
    if (!connection_) return;
    // What the microphone captured before the stop still reaches the tap.
    if (stream_ && tap_) stream_->drain();
    // The source's name can be read only while the stream is connected, so this comes before
    // stop().
    if (stream_) stream_->holdSource();
    {
        PulseConnection::Lock lock(*connection_);
        // A buffer that arrives between here and stop() finds no tap and is dropped.
        tap_ = nullptr;
    }
    stop();
}

void PulseMicrophoneEngine::start() {
    if (!connection_) throw AurenError::unavailable("No usable microphone input is available.");
    stream_.reset();
    PulseRecordStream::Options options;
    options.name = "Microphone";
    options.device = pinned_;
    options.sampleRate = static_cast<std::uint32_t>(tapFormat_.sampleRate);
    options.channels = tapFormat_.channels;
    // Also the least steady size below: at 48000 Hz, 4096 frames give a steady 24000, while 30000
    // stay 30000.
    options.bufferFrames = bufferFrames_;
    // The first buffer comes at the tap's size, the rest at half a second:
    // two hand-offs a second once the capture runs.
    options.steadyBufferFrames = std::max(bufferFrames_, options.sampleRate / 2);
    options.dontMove = pinned_.has_value();
    options.standby = standby_;
    stream_ = std::make_unique<PulseRecordStream>(
        *connection_, options,
        [this](PulseRecordStream::Buffer buffer) {
            // Runs on the loop's thread, or on the thread in removeTap() while it drains.
            if (tap_) tap_(MicrophoneTapBuffer{std::move(buffer.samples), {buffer.hostSeconds, buffer.sampleTime}});
        },
        [this](PulseRecordStream::Event) {
            // A move and an end are reported alike. The handler runs inside a loop callback, so it
            // must not call inputFormat(), pin() or start() itself: they wait for this same loop.
            if (configurationHandler_) configurationHandler_();
        });
    try {
        stream_->start();
    } catch (const PulseError& error) {
        stream_.reset();
        throw startFailure(error);
    }
}

AurenError PulseMicrophoneEngine::startFailure(const PulseError& error) {
    if (error.code() == PA_ERR_ACCESS) return AurenError::permissionDenied(std::string(MicrophonePermission::deniedMessage));
    return AurenError::unavailable(std::string("Cannot start the microphone: ") + error.what() + ".");
}

void PulseMicrophoneEngine::stop() {
    // The stream object stays until the next start() or destruction; stopping again does nothing,
    // as it is already disconnected.
    if (stream_) stream_->stop();
}

void PulseMicrophoneEngine::observeConfigurationChanges(std::function<void()> handler) {
    if (!connection_) return;
    PulseConnection::Lock lock(*connection_);
    // The stream's callback reads this member at each event, so a new handler also serves a
    // capture already running.
    configurationHandler_ = std::move(handler);
}

}  // namespace auren

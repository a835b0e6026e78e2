/*
 * Adapts an AudioCapture to the capture interface of a dictation, fixing its source, buffer size
 * and overflow rule and turning a stopped read into the end of the frames.
 */
#include "AurenDictation/Live/MicrophoneCapture.hpp"

#include "AurenCore/Base/CancellationError.hpp"

namespace auren {

MicrophoneCapture::MicrophoneCapture(std::unique_ptr<AudioCapture> capture) : capture_(std::move(capture)) {}

std::shared_ptr<MicrophoneCapture> MicrophoneCapture::make(AudioCapturePlatform platform) {
    return std::make_shared<MicrophoneCapture>(
        std::make_unique<AudioCapture>(bufferCapacity, CaptureOverflow::fail, false, std::move(platform)));
}

void MicrophoneCapture::start() {
    capture_->start(AudioSource::microphone, std::nullopt, 0, MicrophoneSelection::systemDefault, std::nullopt);
}

void MicrophoneCapture::stop() { capture_->stop(); }

std::optional<CapturedAudio> MicrophoneCapture::nextFrame(std::stop_token token) {
    try {
        return capture_->frames()->next(token);
    } catch (const CancellationError&) {
        // Only the reader's own stop ends the wait this way.
        if (token.stop_requested()) return std::nullopt;
        // Without a stop request on this token the cancellation came from elsewhere, so it is
        // passed on as an error and not taken for a normal end.
        throw;
    }
}

}  // namespace auren

#pragma once

#include <memory>
#include <optional>
#include <stop_token>

#include "AurenAudio/Capture/AudioCapture.hpp"
#include "AurenDictation/Controller/DictationCapture.hpp"

namespace auren {

// A dictation's microphone: one AudioCapture of the system's default input,
// started at second 0 of its own timeline. Errors of the capture pass
// through unchanged.
class MicrophoneCapture final : public DictationCapture {
public:
    // The frames one dictation may have waiting before its capture fails.
    static constexpr int bufferCapacity = 256;

    explicit MicrophoneCapture(std::unique_ptr<AudioCapture> capture);
    // A new capture on `platform` that fails rather than drop frames when its
    // buffer is full and absorbs device changes without reporting them.
    static std::shared_ptr<MicrophoneCapture> make(AudioCapturePlatform platform = AudioCapturePlatform::live());

    void start() override;
    void stop() override;
    std::optional<CapturedAudio> nextFrame(std::stop_token token) override;

    const AudioCapture& capture() const noexcept { return *capture_; }

private:
    const std::unique_ptr<AudioCapture> capture_;
};

}  // namespace auren

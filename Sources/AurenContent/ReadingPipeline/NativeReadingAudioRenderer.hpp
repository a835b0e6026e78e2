#pragma once

#include <memory>

#include "AurenContent/ReadingPipeline/ReadingAudioRenderer.hpp"
#include "AurenSynthesis/SystemVoices/NativeSpeechRenderer.hpp"

namespace auren {

// The system voices' renderer as a reading's renderer: its own render, run
// off the reading's executor (a cancelled task stops the engine), and its
// own voice check ("Speech voice is unavailable: <id>"); no render
// settings, so saved ones are ignored.
class NativeReadingAudioRenderer final : public ReadingAudioRenderer {
public:
    explicit NativeReadingAudioRenderer(std::shared_ptr<const NativeSpeechRenderer> renderer);

    using ReadingAudioRenderer::render;
    Task<RenderedAudio> render(ReadingAudioRequest request) override;
    void checkVoice(std::string_view identifier) override;

private:
    const std::shared_ptr<const NativeSpeechRenderer> renderer_;
};

}  // namespace auren

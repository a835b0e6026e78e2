/*
 * Wraps a shared system-voice renderer: render hands the work to offMain and awaits it, while
 * checkVoice runs directly on the caller's thread and lets the renderer's error through.
 */
#include "AurenContent/ReadingPipeline/NativeReadingAudioRenderer.hpp"

#include <stdexcept>
#include <utility>

#include "AurenContent/ReadingFiles/OffMain.hpp"

namespace auren {

NativeReadingAudioRenderer::NativeReadingAudioRenderer(std::shared_ptr<const NativeSpeechRenderer> renderer)
    : renderer_(std::move(renderer)) {
    // Checked once here, since both methods use the pointer without a test.
    if (!renderer_) throw std::invalid_argument("A system reading renderer needs a renderer.");
}

Task<RenderedAudio> NativeReadingAudioRenderer::render(ReadingAudioRequest request) {
    // The lambda gets its own share, so the renderer lives until the render ends.
    std::shared_ptr<const NativeSpeechRenderer> renderer = renderer_;
    Task<RenderedAudio> rendering =
        offMain([renderer = std::move(renderer), request = std::move(request)](std::stop_token stop) {
            return renderer->render(
                SpeechRenderRequest{request.text, request.voiceIdentifier, request.rate, request.destination},
                std::move(stop));
        });
    co_return co_await std::move(rendering);
}

void NativeReadingAudioRenderer::checkVoice(std::string_view identifier) { renderer_->checkVoice(identifier); }

}  // namespace auren

/*
 * Adapts a shared natural-voice renderer and converts settings between its own type and the
 * key/value map a reading stores. renderSettings produces the map and the two-argument render
 * turns it back; the one-argument render goes through the same path with no settings.
 */
#include "AurenContent/ReadingPipeline/NaturalReadingAudioRenderer.hpp"

#include <stdexcept>
#include <utility>

namespace auren {

NaturalReadingAudioRenderer::NaturalReadingAudioRenderer(std::shared_ptr<NaturalSpeechRenderer> renderer)
    : renderer_(std::move(renderer)) {
    if (!renderer_) throw std::invalid_argument("A natural reading renderer needs a renderer.");
}

Task<RenderedAudio> NaturalReadingAudioRenderer::render(ReadingAudioRequest request) {
    // Both overloads must stay overridden: the base's two-argument version calls the one-argument
    // one, so the two would otherwise call each other without end.
    return render(std::move(request), std::nullopt);
}

void NaturalReadingAudioRenderer::checkVoice(std::string_view identifier) { renderer_->checkVoice(identifier); }

std::optional<ReadingAudioRenderer::Settings> NaturalReadingAudioRenderer::renderSettings(
    std::string_view identifier) const {
    const std::optional<NaturalRenderSettings> settings = renderer_->settings(identifier);
    if (!settings) return std::nullopt;
    return settings->values();
}

Task<RenderedAudio> NaturalReadingAudioRenderer::render(ReadingAudioRequest request,
                                                        std::optional<Settings> savedSettings) {
    // Held here so that the renderer outlives its render.
    const std::shared_ptr<NaturalSpeechRenderer> renderer = renderer_;
    std::optional<NaturalRenderSettings> settings;
    // Presence is tested, not content: an empty map is still converted.
    if (savedSettings) settings = NaturalRenderSettings::fromValues(*savedSettings);
    Task<RenderedAudio> rendering = renderer->render(NaturalRenderRequest{
        std::move(request.text), std::move(request.voiceIdentifier), request.rate, std::move(settings),
        std::move(request.destination)});
    co_return co_await std::move(rendering);
}

}  // namespace auren

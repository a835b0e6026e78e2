/*
 * Defaults for renderers without settings or a voice check; the two-argument render reaches the
 * derived class through the virtual one-argument one.
 */
#include "AurenContent/ReadingPipeline/ReadingAudioRenderer.hpp"

namespace auren {

void ReadingAudioRenderer::checkVoice(std::string_view) {}

std::optional<ReadingAudioRenderer::Settings> ReadingAudioRenderer::renderSettings(std::string_view) const {
    return std::nullopt;
}

Task<RenderedAudio> ReadingAudioRenderer::render(ReadingAudioRequest request, std::optional<Settings>) {
    return render(std::move(request));
}

}  // namespace auren

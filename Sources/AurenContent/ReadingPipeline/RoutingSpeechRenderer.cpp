/*
 * Picks a renderer by voice identifier for each call and forwards the call to it, keeping no state
 * beyond the two renderers. Both forms of `render` return the chosen renderer's task directly,
 * without a coroutine of their own.
 */
#include "AurenContent/ReadingPipeline/RoutingSpeechRenderer.hpp"

#include <stdexcept>
#include <utility>

#include "AurenSynthesis/Voices/NaturalVoiceCatalog.hpp"

namespace auren {

RoutingSpeechRenderer::RoutingSpeechRenderer(std::shared_ptr<ReadingAudioRenderer> system,
                                             std::shared_ptr<ReadingAudioRenderer> natural)
    : system_(std::move(system)), natural_(std::move(natural)) {
    // Checked once here, so `chosen` can dereference either pointer without a test.
    if (!system_ || !natural_) throw std::invalid_argument("A routing speech renderer needs both renderers.");
}

ReadingAudioRenderer& RoutingSpeechRenderer::chosen(const std::optional<std::string>& identifier) const {
    // A missing identifier goes to the system renderer; an unknown natural voice still goes to the
    // natural one, which has to report it.
    if (identifier && NaturalVoiceCatalog::isNatural(*identifier)) return *natural_;
    return *system_;
}

Task<RenderedAudio> RoutingSpeechRenderer::render(ReadingAudioRequest request) {
    // The renderer is picked before the request is moved, because the choice reads the request's
    // voice identifier.
    ReadingAudioRenderer& renderer = chosen(request.voiceIdentifier);
    return renderer.render(std::move(request));
}

void RoutingSpeechRenderer::checkVoice(std::string_view identifier) {
    chosen(std::string(identifier)).checkVoice(identifier);
}

std::optional<ReadingAudioRenderer::Settings> RoutingSpeechRenderer::renderSettings(std::string_view identifier) const {
    return chosen(std::string(identifier)).renderSettings(identifier);
}

Task<RenderedAudio> RoutingSpeechRenderer::render(ReadingAudioRequest request, std::optional<Settings> savedSettings) {
    ReadingAudioRenderer& renderer = chosen(request.voiceIdentifier);
    return renderer.render(std::move(request), std::move(savedSettings));
}

}  // namespace auren

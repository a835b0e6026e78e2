#include "AurenAudio/Rendering/TrackRenderer.hpp"

#include "AurenAudio/Rendering/RenderPlan.hpp"

namespace auren::TrackRenderer {

double renderedSeconds(const SessionManifest& manifest, const std::string& track, double compressGapsLongerThan,
                       double keptSilence) {
    return RenderPlan(manifest, track, compressGapsLongerThan, keptSilence).duration;
}

}  // namespace auren::TrackRenderer

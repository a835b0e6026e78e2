#include "AurenAudio/Values/PCM16.hpp"

namespace auren::PCM16 {

bool interleave(const PCMBuffer& buffer, std::vector<std::int16_t>& out) {
    if (!buffer.hasFloatSamples()) return false;
    const auto frames = static_cast<std::size_t>(buffer.frameLength());
    const auto channels = static_cast<std::size_t>(buffer.format().channels());
    out.resize(frames * channels);
    if (frames == 0) return true;
    if (buffer.format().isInterleaved() || channels == 1) {
        const std::span<const float> plane = buffer.floatPlane(0);
        for (std::size_t i = 0; i < frames * channels; ++i) out[i] = fromFloat(plane[i]);
        return true;
    }
    for (std::size_t c = 0; c < channels; ++c) {
        const std::span<const float> plane = buffer.floatPlane(static_cast<int>(c));
        for (std::size_t f = 0; f < frames; ++f) out[f * channels + c] = fromFloat(plane[f]);
    }
    return true;
}

}  // namespace auren::PCM16

/*
 * Turns float samples into signed 16-bit ones, in bulk where they lie side by side in memory and
 * sample by sample where planar channels have to be woven together.
 */
#include "AurenAudio/Values/PCM16.hpp"

#include "AurenCore/Kernels/EngineKernels.hpp"

namespace auren::PCM16 {

void fromFloats(const float* source, std::int16_t* target, std::size_t count) noexcept {
    // Whole runs of eight in the vector code, the rest one by one.
    for (std::size_t i = EngineKernels::pcm16Runs(source, target, count); i < count; ++i) {
        target[i] = fromFloat(source[i]);
    }
}

bool interleave(const PCMBuffer& buffer, std::vector<std::int16_t>& out) {
    if (!buffer.hasFloatSamples()) return false;
    const auto frames = static_cast<std::size_t>(buffer.frameLength());
    const auto channels = static_cast<std::size_t>(buffer.format().channels());
    out.resize(frames * channels);
    if (frames == 0) return true;
    // A single planar channel has the same memory layout as interleaved audio, so both take the
    // bulk path.
    if (buffer.format().isInterleaved() || channels == 1) {
        fromFloats(buffer.floatPlane(0).data(), out.data(), frames * channels);
        return true;
    }
    for (std::size_t c = 0; c < channels; ++c) {
        const std::span<const float> plane = buffer.floatPlane(static_cast<int>(c));
        // With 2 channels, frame 3 of channel 1 lands at 3 * 2 + 1 = 7.
        for (std::size_t f = 0; f < frames; ++f) out[f * channels + c] = fromFloat(plane[f]);
    }
    return true;
}

}  // namespace auren::PCM16

/*
 * Converts between PCM buffers and interleaved float frames. Reading a buffer picks the scale and
 * plane accessor for its sample type and hands both to one shared loop, which copes with planar
 * and interleaved layouts. The way back builds a planar float buffer and spreads the channels over
 * its planes.
 */
#include "AurenAudio/Values/PCMConversion.hpp"

#include <cstddef>
#include <span>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"

namespace auren::PCMConversion {

namespace {

// `plane` maps a plane index to that plane's samples. `samples` must already hold frames *
// channels entries, since they are written by index.
template <class Sample, class Plane>
void gather(const PCMBuffer& buffer, Plane plane, float scale, std::vector<float>& samples) {
    // Planes span the whole capacity, so the loops are bounded by the frame length and leave out
    // the unused tail.
    const auto frames = static_cast<std::size_t>(buffer.frameLength());
    const auto channels = static_cast<std::size_t>(buffer.format().channels());
    if (buffer.format().isInterleaved()) {
        const std::span<const Sample> source = plane(0);
        for (std::size_t i = 0; i < frames * channels; ++i) samples[i] = static_cast<float>(source[i]) * scale;
        return;
    }
    for (std::size_t c = 0; c < channels; ++c) {
        const std::span<const Sample> source = plane(static_cast<int>(c));
        for (std::size_t f = 0; f < frames; ++f) samples[f * channels + c] = static_cast<float>(source[f]) * scale;
    }
}

}  // namespace

PCMFrame copy(const PCMBuffer& buffer, double startTime) {
    const auto frames = static_cast<std::size_t>(buffer.frameLength());
    const auto channels = static_cast<std::size_t>(buffer.format().channels());
    std::vector<float> samples(frames * channels, 0.0F);
    if (frames > 0) {
        switch (buffer.format().sampleFormat()) {
            case SampleFormat::float32:
                gather<float>(buffer, [&](int p) { return buffer.floatPlane(p); }, 1.0F, samples);
                break;
            case SampleFormat::int16:
                gather<std::int16_t>(buffer, [&](int p) { return buffer.int16Plane(p); }, 0x1p-15F, samples);
                break;
            case SampleFormat::int32:
                // The integer becomes a float before scaling, so values needing more than 24
                // significant bits are rounded; -2147483648 gives exactly -1.0.
                gather<std::int32_t>(buffer, [&](int p) { return buffer.int32Plane(p); }, 0x1p-31F, samples);
                break;
        }
    }
    return PCMFrame(std::move(samples), buffer.format().sampleRate(), buffer.format().channels(), startTime);
}

PCMBuffer makeBuffer(const PCMFrame& frame) {
    const auto format = AudioFormat::standard(frame.sampleRate(), frame.channels());
    if (!format) throw AurenError::invalidInput("Could not allocate PCM audio buffer.");
    const auto frames = frame.frameCount();
    auto buffer = PCMBuffer::make(*format, static_cast<std::int64_t>(frames));
    if (!buffer) throw AurenError::invalidInput("Could not allocate PCM audio buffer.");
    // A new buffer has length 0, so without this its samples would not count.
    buffer->setFrameLength(static_cast<std::int64_t>(frames));
    const auto channels = static_cast<std::size_t>(frame.channels());
    const std::vector<float>& samples = frame.samples();
    // One channel is already laid out as a plane and can be copied whole.
    if (channels == 1) {
        if (frames > 0) std::copy(samples.begin(), samples.end(), buffer->floatPlane(0).begin());
        // Returning *buffer without the move would copy the sample vectors, because it is not a
        // plain local variable.
        return std::move(*buffer);
    }
    for (std::size_t c = 0; c < channels; ++c) {
        const std::span<float> plane = buffer->floatPlane(static_cast<int>(c));
        for (std::size_t f = 0; f < frames; ++f) plane[f] = samples[f * channels + c];
    }
    return std::move(*buffer);
}

}  // namespace auren::PCMConversion

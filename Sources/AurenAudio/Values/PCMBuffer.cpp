/*
 * Allocates the zeroed storage for one sample type and keeps the frame length within the capacity.
 */
#include "AurenAudio/Values/PCMBuffer.hpp"

#include <limits>
#include <new>
#include <stdexcept>

namespace auren {

std::optional<PCMBuffer> PCMBuffer::make(const AudioFormat& format, std::int64_t frameCapacity) {
    if (frameCapacity < 0) return std::nullopt;
    const auto channels = static_cast<std::uint64_t>(format.channels());
    const auto frames = static_cast<std::uint64_t>(frameCapacity);
    // The whole buffer must stay addressable in bytes.
    const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max()) / 4;
    // Dividing the limit keeps the test itself from overflowing, and the zero check keeps the
    // divisor valid. The limit assumes four bytes a sample, for 16-bit formats too.
    if (frames != 0 && channels > limit / frames) return std::nullopt;
    const std::size_t total = static_cast<std::size_t>(frames * channels);
    PCMBuffer buffer(format, frameCapacity);
    try {
        switch (format.sampleFormat()) {
            case SampleFormat::float32: buffer.floats_.assign(total, 0.0F); break;
            case SampleFormat::int16: buffer.int16s_.assign(total, 0); break;
            case SampleFormat::int32: buffer.int32s_.assign(total, 0); break;
        }
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::length_error&) {
        // A total above the vector's own maximum size throws this instead of bad_alloc.
        return std::nullopt;
    }
    return buffer;
}

void PCMBuffer::setFrameLength(std::int64_t frames) {
    if (frames < 0 || frames > frameCapacity_) throw std::out_of_range("PCM buffer length beyond its capacity");
    frameLength_ = frames;
}

// Planes are spaced by capacity, not length: with a capacity of 100, planar channel 1 starts at
// sample 100 even if 10 frames count.
std::size_t PCMBuffer::planeSize() const noexcept {
    const auto frames = static_cast<std::size_t>(frameCapacity_);
    return format_.isInterleaved() ? frames * static_cast<std::size_t>(format_.channels()) : frames;
}

}  // namespace auren

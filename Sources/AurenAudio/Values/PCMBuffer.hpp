#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "AurenAudio/Values/AudioFormat.hpp"

namespace auren {

// A block of PCM audio in a given format: room for `frameCapacity` frames, of
// which the first `frameLength` count. The samples live in planes: one a
// channel for a planar format (the standard format), one holding the channels
// side by side for an interleaved one. Only the planes of the format's sample
// type exist; the others are empty. A new buffer is zero-filled with a length
// of 0.
class PCMBuffer {
public:
    // Nothing when the capacity is negative or the samples cannot be held.
    static std::optional<PCMBuffer> make(const AudioFormat& format, std::int64_t frameCapacity);

    const AudioFormat& format() const noexcept { return format_; }
    std::int64_t frameCapacity() const noexcept { return frameCapacity_; }
    std::int64_t frameLength() const noexcept { return frameLength_; }
    // Sets how many frames count; throws std::out_of_range outside 0...capacity.
    void setFrameLength(std::int64_t frames);

    // Samples of one plane, the whole capacity (frameCapacity × channels for an
    // interleaved plane). Empty for a sample type the format does not use.
    std::span<float> floatPlane(int plane) noexcept { return planeOf(floats_, plane); }
    std::span<const float> floatPlane(int plane) const noexcept { return planeOf(floats_, plane); }
    std::span<std::int16_t> int16Plane(int plane) noexcept { return planeOf(int16s_, plane); }
    std::span<const std::int16_t> int16Plane(int plane) const noexcept { return planeOf(int16s_, plane); }
    std::span<std::int32_t> int32Plane(int plane) noexcept { return planeOf(int32s_, plane); }
    std::span<const std::int32_t> int32Plane(int plane) const noexcept { return planeOf(int32s_, plane); }

    bool hasFloatSamples() const noexcept { return format_.sampleFormat() == SampleFormat::float32; }

private:
    PCMBuffer(const AudioFormat& format, std::int64_t frameCapacity) : format_(format), frameCapacity_(frameCapacity) {}

    std::size_t planeSize() const noexcept;
    template <class Sample>
    std::span<Sample> planeOf(std::vector<Sample>& storage, int plane) const noexcept {
        if (storage.empty() || plane < 0 || plane >= format_.planeCount()) return {};
        return std::span<Sample>(storage).subspan(static_cast<std::size_t>(plane) * planeSize(), planeSize());
    }
    template <class Sample>
    std::span<const Sample> planeOf(const std::vector<Sample>& storage, int plane) const noexcept {
        if (storage.empty() || plane < 0 || plane >= format_.planeCount()) return {};
        return std::span<const Sample>(storage).subspan(static_cast<std::size_t>(plane) * planeSize(), planeSize());
    }

    AudioFormat format_;
    std::int64_t frameCapacity_;
    std::int64_t frameLength_ = 0;
    std::vector<float> floats_;
    std::vector<std::int16_t> int16s_;
    std::vector<std::int32_t> int32s_;
};

}  // namespace auren

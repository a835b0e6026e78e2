#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace auren {

// The sample types PCM audio is held in while it is worked on.
enum class SampleFormat { float32, int16, int32 };

// The shape of PCM audio in memory: frames per second, channels, the sample
// type and whether the channels of one frame sit side by side (interleaved)
// or each channel has a plane of its own. A format is only made valid: a
// finite sample rate above 0 and at least one channel.
class AudioFormat {
public:
    // 32-bit float samples, one plane per channel: the format audio is
    // processed in everywhere. Nothing for an invalid rate or channel count.
    static std::optional<AudioFormat> standard(double sampleRate, int channels);
    // Any of the sample types, interleaved or planar.
    static std::optional<AudioFormat> make(SampleFormat sampleFormat, double sampleRate, int channels,
                                           bool interleaved);

    double sampleRate() const noexcept { return sampleRate_; }
    int channels() const noexcept { return channels_; }
    SampleFormat sampleFormat() const noexcept { return sampleFormat_; }
    bool isInterleaved() const noexcept { return interleaved_; }
    bool isStandard() const noexcept { return sampleFormat_ == SampleFormat::float32 && !interleaved_; }

    // Bytes of one sample of one channel.
    std::size_t bytesPerSample() const noexcept;
    // Planes a buffer of this format has: one when interleaved, else one a channel.
    int planeCount() const noexcept { return interleaved_ ? 1 : channels_; }

    // "2 ch, 44100 Hz, Float32, deinterleaved": the text error messages show.
    std::string description() const;

    bool operator==(const AudioFormat&) const = default;

private:
    AudioFormat(SampleFormat sampleFormat, double sampleRate, int channels, bool interleaved) noexcept
        : sampleRate_(sampleRate), channels_(channels), sampleFormat_(sampleFormat), interleaved_(interleaved) {}

    double sampleRate_;
    int channels_;
    SampleFormat sampleFormat_;
    bool interleaved_;
};

}  // namespace auren

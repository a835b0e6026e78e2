#include "AurenAudio/Values/AudioFormat.hpp"

#include <cmath>

#include "AurenCore/Base/NumberText.hpp"

namespace auren {

std::optional<AudioFormat> AudioFormat::standard(double sampleRate, int channels) {
    return make(SampleFormat::float32, sampleRate, channels, false);
}

std::optional<AudioFormat> AudioFormat::make(SampleFormat sampleFormat, double sampleRate, int channels,
                                             bool interleaved) {
    if (!std::isfinite(sampleRate) || sampleRate <= 0 || channels < 1) return std::nullopt;
    return AudioFormat(sampleFormat, sampleRate, channels, interleaved);
}

std::size_t AudioFormat::bytesPerSample() const noexcept {
    switch (sampleFormat_) {
        case SampleFormat::int16: return 2;
        case SampleFormat::float32:
        case SampleFormat::int32: return 4;
    }
    return 4;
}

std::string AudioFormat::description() const {
    std::string rate = NumberText::describe(sampleRate_);
    if (rate.ends_with(".0")) rate.resize(rate.size() - 2);
    const char* type = sampleFormat_ == SampleFormat::float32 ? "Float32"
                       : sampleFormat_ == SampleFormat::int16 ? "Int16"
                                                              : "Int32";
    return std::to_string(channels_) + " ch, " + rate + " Hz, " + type + ", " +
           (interleaved_ ? "interleaved" : "deinterleaved");
}

}  // namespace auren

#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace auren {

// The resampler reported a failure; what() is its own description.
class ResamplerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A streaming sample-rate converter (libsoxr, high quality) for interleaved
// 32-bit float audio of a fixed channel count. Consecutive blocks are
// resampled as one continuous signal: the filter keeps its state and holds
// back the input it still needs, so a block may yield little or no output;
// finish() gives up everything held back. How much one call yields is not
// fixed. Not safe for concurrent use.
class StreamingResampler {
public:
    static constexpr double maxRatio = 256;

    // Nothing when the rates are not finite and above 0, one rate is more
    // than `maxRatio` times the other (the library would stall or run out of
    // memory on such ratios), there is no channel, or the library refuses.
    static std::unique_ptr<StreamingResampler> make(double inputRate, double outputRate, int channels);

    ~StreamingResampler();
    StreamingResampler(const StreamingResampler&) = delete;
    StreamingResampler& operator=(const StreamingResampler&) = delete;

    double inputRate() const noexcept { return inputRate_; }
    double outputRate() const noexcept { return outputRate_; }
    int channels() const noexcept { return channels_; }

    // Resamples `input` (whole frames, channels side by side) and appends the
    // output now available to `output`. Throws ResamplerError.
    void process(std::span<const float> input, std::vector<float>& output);
    // Ends the stream: appends every sample still held back, then makes the
    // resampler ready for a fresh signal. Throws ResamplerError.
    void finish(std::vector<float>& output);

private:
    StreamingResampler(void* handle, double inputRate, double outputRate, int channels) noexcept
        : handle_(handle), inputRate_(inputRate), outputRate_(outputRate), channels_(channels) {}

    std::size_t outputFramesFor(std::size_t inputFrames) const noexcept;

    void* handle_;
    double inputRate_;
    double outputRate_;
    int channels_;
};

}  // namespace auren

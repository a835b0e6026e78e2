#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace auren {

// A block of interleaved 32-bit float samples on a stream's timeline.
// Checked when made; never changed afterwards, so copies share the samples.
class PCMFrame {
public:
    // Throws AurenError::invalidInput("Invalid PCM frame format or timestamp.")
    // unless the sample rate is finite and positive, there is at least one
    // channel, the sample count is a whole multiple of the channels and the
    // start time is finite and not negative.
    PCMFrame(std::vector<float> samples, double sampleRate, int channels, double startTime);
    PCMFrame(std::shared_ptr<const std::vector<float>> samples, double sampleRate, int channels, double startTime);

    const std::vector<float>& samples() const noexcept { return *samples_; }
    const std::shared_ptr<const std::vector<float>>& sharedSamples() const noexcept { return samples_; }
    double sampleRate() const noexcept { return sampleRate_; }
    int channels() const noexcept { return channels_; }
    double startTime() const noexcept { return startTime_; }

    std::size_t frameCount() const noexcept { return samples_->size() / static_cast<std::size_t>(channels_); }
    double duration() const noexcept { return static_cast<double>(frameCount()) / sampleRate_; }

    // This frame without its first `dropFrames` sample frames (every channel;
    // all of them when it has fewer, none when negative), restamped to start
    // at `startTime`. Shares the samples when nothing is dropped. Throws as the
    // constructor does for a start time that is not finite or is negative.
    PCMFrame trimmed(std::int64_t dropFrames, double startTime) const;

private:
    std::shared_ptr<const std::vector<float>> samples_;
    double sampleRate_;
    int channels_;
    double startTime_;
};

}  // namespace auren

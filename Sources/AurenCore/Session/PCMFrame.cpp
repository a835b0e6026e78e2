/*
 * Builds checked blocks of interleaved audio and cuts frames off their start. The constructor
 * taking a vector delegates to the one taking a shared pointer, so new and trimmed blocks pass the
 * same checks.
 */
#include "AurenCore/Session/PCMFrame.hpp"

#include <algorithm>
#include <cmath>

#include "AurenCore/Base/AurenError.hpp"

namespace auren {

PCMFrame::PCMFrame(std::vector<float> samples, double sampleRate, int channels, double startTime)
    : PCMFrame(std::make_shared<const std::vector<float>>(std::move(samples)), sampleRate, channels, startTime) {}

PCMFrame::PCMFrame(std::shared_ptr<const std::vector<float>> samples, double sampleRate, int channels,
                   double startTime)
    : samples_(std::move(samples)), sampleRate_(sampleRate), channels_(channels), startTime_(startTime) {
    // A null pointer becomes an empty block, because the accessors dereference it unchecked.
    if (!samples_) samples_ = std::make_shared<const std::vector<float>>();
    // The channel test must come before the remainder, which would divide by zero for no channels.
    const bool valid = std::isfinite(sampleRate) && sampleRate > 0 && channels >= 1 &&
                       samples_->size() % static_cast<std::size_t>(channels) == 0 && std::isfinite(startTime) &&
                       startTime >= 0;
    if (!valid) throw AurenError::invalidInput("Invalid PCM frame format or timestamp.");
}

PCMFrame PCMFrame::trimmed(std::int64_t dropFrames, double startTime) const {
    const std::size_t frames = frameCount();
    // The sign is tested before the cast, which would turn a negative count into a huge one.
    const std::size_t dropped = dropFrames <= 0 ? 0 : std::min(static_cast<std::size_t>(dropFrames), frames);
    if (dropped == 0) return PCMFrame(samples_, sampleRate_, channels_, startTime);
    // Converts frames to samples: dropping 100 stereo frames skips 200 floats.
    const auto skip = static_cast<std::ptrdiff_t>(dropped * static_cast<std::size_t>(channels_));
    return PCMFrame(std::vector<float>(samples_->begin() + skip, samples_->end()), sampleRate_, channels_, startTime);
}

}  // namespace auren

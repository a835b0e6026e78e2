/*
 * Keeps one queue of interleaved floats per source: push() appends to it, and mix() adds the
 * fronts of the queues into a buffer of silence, then trims what is left.
 */
#include "AurenAudio/Capture/ApplicationAudioMixer.hpp"

#include <algorithm>

namespace auren {

void ApplicationAudioMixer::push(std::uint32_t source, std::span<const float> samples) {
    const auto found = sources_.find(source);
    if (found == sources_.end()) return;
    found->second.insert(found->second.end(), samples.begin(), samples.end());
}

std::vector<float> ApplicationAudioMixer::mix(std::size_t frames) {
    std::vector<float> mixed(frames * channels_, 0.0F);
    for (auto& [source, queue] : sources_) {
        const std::size_t count = std::min(queue.size(), mixed.size());
        for (std::size_t i = 0; i < count; ++i) mixed[i] += queue[i];
        // Only what was mixed leaves the queue here. With 2 channels and a backlog of 100 frames,
        // 500 samples still queued exceed the limit of 200, so the oldest 300 go.
        queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(count));
        const std::size_t limit = maximumBacklog_ * channels_;
        if (queue.size() > limit) {
            queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(queue.size() - limit));
        }
    }
    return mixed;
}

std::size_t ApplicationAudioMixer::queuedFrames(std::uint32_t source) const {
    const auto found = sources_.find(source);
    return found == sources_.end() ? 0 : found->second.size() / channels_;
}

}  // namespace auren

#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <span>
#include <vector>

namespace auren {

// Mixes the streams of one application (one per playing stream of its
// processes) into one, paced by a clock stream: each clock buffer asks for
// as many frames as it holds, and every source gives what it has queued, up
// to that many; a source that is behind gives silence for the rest. A source
// that runs ahead keeps at most `maximumBacklogFrames` queued; older frames
// are dropped so that it cannot drift away from the clock.
class ApplicationAudioMixer {
public:
    ApplicationAudioMixer(int channels, std::size_t maximumBacklogFrames)
        : channels_(static_cast<std::size_t>(channels)), maximumBacklog_(maximumBacklogFrames) {}

    void add(std::uint32_t source) { sources_.try_emplace(source); }
    void remove(std::uint32_t source) { sources_.erase(source); }
    bool contains(std::uint32_t source) const { return sources_.contains(source); }
    std::size_t sourceCount() const noexcept { return sources_.size(); }

    // Queues interleaved samples of a source; ignored for an unknown source.
    void push(std::uint32_t source, std::span<const float> samples);
    // `frames` interleaved frames: the sum of what the sources have queued.
    std::vector<float> mix(std::size_t frames);

    std::size_t queuedFrames(std::uint32_t source) const;

private:
    const std::size_t channels_;
    const std::size_t maximumBacklog_;
    std::map<std::uint32_t, std::deque<float>> sources_;
};

}  // namespace auren

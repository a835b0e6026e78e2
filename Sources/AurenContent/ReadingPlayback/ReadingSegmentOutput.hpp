#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace auren {

class PCMBuffer;

// The audio sink of a reading played part by part: buffers played back to
// back without gaps in the order they were scheduled, each reported once it
// has been played, the frames played since the sink last started from a
// stop, and the sound system's interruptions. Used on the main executor.
class ReadingSegmentOutput {
public:
    virtual ~ReadingSegmentOutput() = default;

    // Queues `buffer` behind the buffers already scheduled; `played` (may be
    // empty) runs on the main executor once the buffer has been played.
    virtual void schedule(std::shared_ptr<const PCMBuffer> buffer, std::function<void()> played) = 0;
    virtual void play() = 0;
    // Pauses; the played-frame count stays.
    virtual void pause() = 0;
    // Stops, forgets the scheduled buffers (their `played` never runs) and
    // resets the played-frame count.
    virtual void stop() = 0;
    // Frames played since the sink last started from a stop.
    virtual std::int64_t playedFrames() = 0;

    // Called on the main executor when the sound system interrupted the sink.
    std::function<void()> onInterrupted;
};

}  // namespace auren

#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"

namespace auren {

class PCMBuffer;

// The player of an engine segment output: scheduled float buffers rendered
// back to back into interleaved frames, silence where none is queued, a
// sample clock that runs while it plays, and the buffers rendered to their
// end with the frame at which each ended. Shared between the main executor
// and the thread that renders (the sound server's loop, or the caller of an
// offline render); every member takes its lock.
class SegmentPlayerNode {
public:
    // What runs once a buffer has been played; called by whoever takes it,
    // outside the node's lock.
    using Completion = std::function<void()>;

    // `channels`: the channels of every buffer the node gets.
    explicit SegmentPlayerNode(int channels) : channels_(channels) {}

    void schedule(std::shared_ptr<const PCMBuffer> buffer, Completion completion) AUREN_EXCLUDES(mutex_);
    void play() AUREN_EXCLUDES(mutex_);
    void pause() AUREN_EXCLUDES(mutex_);
    // Forgets every scheduled buffer and every completion not yet taken and
    // sets the clock back to 0; stopped.
    void stop() AUREN_EXCLUDES(mutex_);

    bool isPlaying() const AUREN_EXCLUDES(mutex_);
    // Frames rendered while playing since the last stop.
    std::int64_t sampleTime() const AUREN_EXCLUDES(mutex_);

    // Fills `interleaved` (whole frames of `channels` samples) with the next
    // frames; false, with nothing rendered and the clock unchanged, while it
    // does not play.
    bool render(std::span<float> interleaved) AUREN_EXCLUDES(mutex_);

    // The completions of the buffers rendered to their end at or before
    // `frame` of the clock, oldest first; they are given out once.
    std::vector<Completion> takeFinished(std::int64_t frame) AUREN_EXCLUDES(mutex_);

private:
    struct Scheduled {
        std::shared_ptr<const PCMBuffer> buffer;
        std::int64_t offset = 0;  // frames of it already rendered
        Completion completion;
    };
    struct Finished {
        std::int64_t endFrame = 0;
        Completion completion;
    };

    // Moves the buffers rendered to their end (empty ones too) to `finished_`.
    void retireRendered() AUREN_REQUIRES(mutex_);

    const int channels_;
    mutable Mutex mutex_;
    std::deque<Scheduled> scheduled_ AUREN_GUARDED_BY(mutex_);
    std::deque<Finished> finished_ AUREN_GUARDED_BY(mutex_);
    bool playing_ AUREN_GUARDED_BY(mutex_) = false;
    std::int64_t sampleTime_ AUREN_GUARDED_BY(mutex_) = 0;
};

}  // namespace auren

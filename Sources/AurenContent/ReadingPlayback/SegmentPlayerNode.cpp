/*
 * Renders queued PCM buffers back to back into the interleaved frames a caller asks for and tracks
 * when each one ended. Buffers wait in one queue; once their last frame is rendered, their
 * completions move to a second queue, stamped with the clock. They are not run here: a caller
 * collects those due up to a frame and runs them itself, outside the lock. The clock advances only
 * while playing.
 */
#include "AurenContent/ReadingPlayback/SegmentPlayerNode.hpp"

#include <algorithm>
#include <utility>

#include "AurenAudio/Values/PCMBuffer.hpp"
#include "AurenCore/Base/MutexLock.hpp"

namespace auren {

namespace {

// Sample `frame` of `channel` of a float buffer, planar or interleaved.
float segmentNodeSample(const PCMBuffer& buffer, std::int64_t frame, int channel) {
    const auto& format = buffer.format();
    if (format.isInterleaved()) {
        const auto plane = buffer.floatPlane(0);
        // Interleaved samples sit frame by frame: in stereo, frame 3 of channel 1 is at 3 * 2 + 1
        // = 7. An index past the plane reads as silence.
        const auto at = static_cast<std::size_t>(frame) * static_cast<std::size_t>(format.channels()) +
                        static_cast<std::size_t>(channel);
        return at < plane.size() ? plane[at] : 0.0F;
    }
    const auto plane = buffer.floatPlane(channel);
    const auto at = static_cast<std::size_t>(frame);
    return at < plane.size() ? plane[at] : 0.0F;
}

}  // namespace

void SegmentPlayerNode::schedule(std::shared_ptr<const PCMBuffer> buffer, Completion completion) {
    MutexLock lock(mutex_);
    scheduled_.push_back(Scheduled{std::move(buffer), 0, std::move(completion)});
}

void SegmentPlayerNode::play() {
    MutexLock lock(mutex_);
    playing_ = true;
}

// The queue, the front buffer's offset and the clock stay, so play() resumes at the very next
// frame.
void SegmentPlayerNode::pause() {
    MutexLock lock(mutex_);
    playing_ = false;
}

void SegmentPlayerNode::stop() {
    // Declared ahead of the lock's scope so that they are destroyed after it: destroying a
    // completion can run destructors of what it captured.
    std::deque<Scheduled> dropped;
    std::deque<Finished> droppedFinished;
    {
        MutexLock lock(mutex_);
        playing_ = false;
        sampleTime_ = 0;
        dropped.swap(scheduled_);
        droppedFinished.swap(finished_);
    }
    // The buffers and completions go outside the lock.
}

bool SegmentPlayerNode::isPlaying() const {
    MutexLock lock(mutex_);
    return playing_;
}

std::int64_t SegmentPlayerNode::sampleTime() const {
    MutexLock lock(mutex_);
    return sampleTime_;
}

void SegmentPlayerNode::retireRendered() {
    while (!scheduled_.empty()) {
        Scheduled& front = scheduled_.front();
        // A null buffer counts as empty and retires at once, so the front left behind is never
        // null and has frames to give; render() relies on both.
        const std::int64_t length = front.buffer != nullptr ? front.buffer->frameLength() : 0;
        if (front.offset < length) return;
        finished_.push_back(Finished{sampleTime_, std::move(front.completion)});
        scheduled_.pop_front();
    }
}

bool SegmentPlayerNode::render(std::span<float> interleaved) {
    MutexLock lock(mutex_);
    if (!playing_) return false;
    const auto channels = static_cast<std::size_t>(std::max(channels_, 1));
    const auto frames = static_cast<std::int64_t>(interleaved.size() / channels);
    // Zeroed first, so channels the buffer lacks and frames past the queue's end stay silent.
    std::fill(interleaved.begin(), interleaved.end(), 0.0F);
    std::int64_t written = 0;
    retireRendered();
    while (written < frames && !scheduled_.empty()) {
        Scheduled& front = scheduled_.front();
        const PCMBuffer& buffer = *front.buffer;
        // With 512 frames wanted, 200 left in the front and 400 in the next, the passes take 200
        // and then 312.
        const std::int64_t count = std::min(frames - written, buffer.frameLength() - front.offset);
        const int bufferChannels = std::min(buffer.format().channels(), channels_);
        for (std::int64_t frame = 0; frame < count; ++frame) {
            float* out = interleaved.data() + static_cast<std::size_t>(written + frame) * channels;
            for (int channel = 0; channel < bufferChannels; ++channel) {
                out[channel] = segmentNodeSample(buffer, front.offset + frame, channel);
            }
        }
        front.offset += count;
        written += count;
        sampleTime_ += count;
        retireRendered();
    }
    // The rest plays silence, and the clock runs on through it.
    sampleTime_ += frames - written;
    return true;
}

std::vector<SegmentPlayerNode::Completion> SegmentPlayerNode::takeFinished(std::int64_t frame) {
    std::vector<Completion> due;
    MutexLock lock(mutex_);
    // Entries are stamped from a clock that only grows between stops, so the first later one ends
    // the search: with ends 480 and 960, frame 500 yields one completion.
    while (!finished_.empty() && finished_.front().endFrame <= frame) {
        due.push_back(std::move(finished_.front().completion));
        finished_.pop_front();
    }
    return due;
}

}  // namespace auren

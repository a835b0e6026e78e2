#pragma once

#include <cstdint>
#include <vector>

namespace auren {

// Where the audio a decoder has been fed lies on the session timeline. The
// decoder sees one unbroken stream of samples; the audio handed to it may
// skip time (a gap in the recording) or come back a little, so every block
// that does not follow on from the one before anchors its first sample at
// its own start time.
class DecoderTimeline {
public:
    explicit DecoderTimeline(double sampleRate);

    // Notes `count` samples fed next, the first at `startTime` seconds.
    void append(double startTime, std::int64_t count);

    // Samples fed so far: the stream position of the next one.
    std::int64_t position() const noexcept { return position_; }

    // The session time of a stream position (samples before the first block
    // count back from its start).
    double time(std::int64_t sample) const;

    // Forgets the anchors no position before `sample` will be asked about again.
    void forgetBefore(std::int64_t sample);

private:
    struct Anchor {
        std::int64_t sample;
        double time;
    };

    double sampleRate_;
    std::int64_t position_ = 0;
    std::vector<Anchor> anchors_;
};

}  // namespace auren

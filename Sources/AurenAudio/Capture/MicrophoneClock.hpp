#pragma once

#include <cstdint>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"

namespace auren {

// Places microphone buffers on the host clock by their sample count: the
// first buffer after creation (or a reset) anchors the clock at its own host
// time; every later one starts at the anchor plus its distance in samples.
// Shared by the audio callback and the restart logic.
class MicrophoneClock {
public:
    explicit MicrophoneClock(double sampleRate) : sampleRate_(sampleRate) {}

    // The host-clock start of a buffer with this host time and sample time.
    double place(double hostSeconds, std::int64_t sampleTime);
    // A new rate and a fresh anchor: the next buffer anchors again.
    void reset(double sampleRate);

private:
    Mutex mutex_;
    double sampleRate_ AUREN_GUARDED_BY(mutex_);
    double anchorHostSeconds_ AUREN_GUARDED_BY(mutex_) = 0;
    std::int64_t anchorSampleTime_ AUREN_GUARDED_BY(mutex_) = 0;
    bool needsAnchor_ AUREN_GUARDED_BY(mutex_) = true;
};

}  // namespace auren

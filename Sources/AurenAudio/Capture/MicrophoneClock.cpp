/*
 * Positions are counted in samples from one anchor, so jitter in later host times does not reach
 * the result.
 */
#include "AurenAudio/Capture/MicrophoneClock.hpp"

#include "AurenCore/Base/MutexLock.hpp"

namespace auren {

double MicrophoneClock::place(double hostSeconds, std::int64_t sampleTime) {
    MutexLock lock(mutex_);
    if (needsAnchor_) {
        anchorHostSeconds_ = hostSeconds;
        anchorSampleTime_ = sampleTime;
        needsAnchor_ = false;
        return hostSeconds;
    }
    // With an anchor of 10.0 s at sample 4800 and a rate of 48000, sample 9600 is placed at 10.1
    // s.
    return anchorHostSeconds_ + static_cast<double>(sampleTime - anchorSampleTime_) / sampleRate_;
}

void MicrophoneClock::reset(double sampleRate) {
    MutexLock lock(mutex_);
    sampleRate_ = sampleRate;
    anchorHostSeconds_ = 0;
    anchorSampleTime_ = 0;
    needsAnchor_ = true;
}

}  // namespace auren

#include "AurenAudio/Values/CapturedAudio.hpp"

namespace auren {

bool operator==(const CapturedAudio& a, const CapturedAudio& b) noexcept {
    return a.track == b.track && a.followsDrop == b.followsDrop && a.discontinuity == b.discontinuity &&
           a.frame.sampleRate() == b.frame.sampleRate() && a.frame.channels() == b.frame.channels() &&
           a.frame.startTime() == b.frame.startTime() && a.frame.samples() == b.frame.samples();
}

}  // namespace auren

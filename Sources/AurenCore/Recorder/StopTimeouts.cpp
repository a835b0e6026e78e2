/*
 * Works out a time limit that grows with the length of the captured audio, from the base and rate
 * held in the struct.
 */
#include "AurenCore/Recorder/StopTimeouts.hpp"

#include <algorithm>
#include <cmath>

namespace auren {

std::chrono::milliseconds StopTimeouts::speechFinish(double audioSeconds) const {
    constexpr double oneDay = 86400;
    double extra = 0;
    if (std::isfinite(audioSeconds)) {
        const double perSecond = std::isnan(speechFinishPerAudioSecond) ? 0 : std::max(speechFinishPerAudioSecond, 0.0);
        extra = std::max(audioSeconds, 0.0) * perSecond;
        if (std::isnan(extra)) extra = 0;  // no audio times an infinite rate
        // Capping before the conversion keeps even an infinite product within the integer's range;
        // 3600 s at a rate of 0.05 gives 180 s, well under the cap.
        extra = std::min(extra, oneDay);
    }
    const auto milliseconds = static_cast<std::int64_t>(std::trunc(extra * 1000));
    return speechFinishBase + std::chrono::milliseconds(milliseconds);
}

}  // namespace auren

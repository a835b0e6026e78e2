#include "AurenSynthesis/NaturalSpeech/NaturalSpeechSpeed.hpp"

#include <algorithm>
#include <cmath>

namespace auren::NaturalSpeechSpeed {

double factor(std::optional<float> rate) {
    if (!rate || !std::isfinite(*rate)) return 1.0;
    const double r = *rate;
    // The slopes run through the single-precision rates 0.42 and 0.6 of the
    // reading speeds 0.8 and 1.4, so each of those speeds comes back exactly.
    constexpr double slowerSpan = static_cast<double>(0.42f) - 0.5;  // -0.08000001311302185
    constexpr double fasterSpan = static_cast<double>(0.6f) - 0.5;   // 0.10000002384185791
    const double value = *rate < 0.5f ? 1.0 + (0.5 - r) / slowerSpan * (1.0 - 0.8)
                                      : 1.0 + (r - 0.5) / fasterSpan * (1.4 - 1.0);
    return std::clamp(value, range.lowerBound, range.upperBound);
}

}  // namespace auren::NaturalSpeechSpeed

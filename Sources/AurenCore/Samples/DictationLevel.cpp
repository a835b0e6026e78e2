/*
 * Averages the squares of a frame's samples and maps the result, in decibels, onto the meter's
 * scale.
 */
#include "AurenCore/Samples/DictationLevel.hpp"

#include <cmath>

namespace auren {
namespace DictationLevel {

double level(std::span<const float> samples) {
    if (samples.empty()) return 0;
    float sum = 0;
    for (const float sample : samples) sum += sample * sample;
    const float meanSquare = sum / static_cast<float>(samples.size());
    if (!std::isfinite(meanSquare) || !(meanSquare > 0)) return 0;
    // A mean square of 0.001 is -30 dB, which gives (-30 + 55) / 40 = 0.625.
    const float value = (10.0F * std::log10(meanSquare) + 55.0F) / 40.0F;
    if (!(value > 0)) return 0;  // not a number too
    if (value > 1) return 1;
    return static_cast<double>(value);
}

}  // namespace DictationLevel
}  // namespace auren

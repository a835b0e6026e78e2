/*
 * Converts between a speed factor and a speech rate along two straight lines that meet at normal
 * speed. Both directions go through `clamped`, so they work on the same steps of 0.1.
 */
#include "AurenSynthesis/Voices/ReadingSpeed.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace auren::ReadingSpeed {

namespace {

constexpr float readingSpeedSlowestRate = 0.42F;
constexpr float readingSpeedNormalRate = 0.5F;
constexpr float readingSpeedFastestRate = 0.6F;

}  // namespace

double clamped(double speed) {
    if (!std::isfinite(speed)) return standard;
    if (speed < lowest) return lowest;
    // Counts whole steps and scales back: 1.23 / 0.1 rounds to 12 and gives 1.2. The product may
    // differ from the decimal in its last bits, so compare with a tolerance, as `rate` does.
    return std::round(std::min(speed, highest) / step) * step;
}

std::optional<float> rate(double speed) {
    if (!std::isfinite(speed)) return std::nullopt;
    const double s = clamped(speed);
    if (std::fabs(s - 1.0) < 0.001) return std::nullopt;
    // Each product and sum is its own statement, rounded to float on its
    // own: the rates are the same with or without fused multiply-add.
    float fraction = 0;
    float slope = 0;
    if (s < 1.0) {
        // The divisor is negative, so the fraction runs from 0 down to -1: speed 0.8 gives -1 ×
        // 0.08 + 0.5 = 0.42. On the fast side 1.2 gives 0.5 × 0.1 + 0.5 = 0.55.
        fraction = static_cast<float>((1.0 - s) / (lowest - standard));
        slope = readingSpeedNormalRate - readingSpeedSlowestRate;
    } else {
        fraction = static_cast<float>((s - 1.0) / (highest - standard));
        slope = readingSpeedFastestRate - readingSpeedNormalRate;
    }
    const float offset = fraction * slope;
    return offset + readingSpeedNormalRate;
}

double speed(std::optional<float> rate) {
    if (!rate || !std::isfinite(*rate)) return standard;
    double result = 0;
    if (*rate < readingSpeedNormalRate) {
        const float fraction = (readingSpeedNormalRate - *rate) / -(readingSpeedNormalRate - readingSpeedSlowestRate);
        const double offset = static_cast<double>(fraction) * (standard - lowest);
        result = offset + 1.0;
    } else {
        const float fraction = (*rate - readingSpeedNormalRate) / (readingSpeedFastestRate - readingSpeedNormalRate);
        const double offset = static_cast<double>(fraction) * (highest - standard);
        result = offset + 1.0;
    }
    if (!std::isfinite(result)) return standard;
    // Rates beyond either end land on the range's limits, and those between steps on the nearest
    // step.
    return clamped(result);
}

std::string label(double speed) {
    std::array<char, 32> digits{};
    const auto written =
        std::to_chars(digits.data(), digits.data() + digits.size(), clamped(speed), std::chars_format::fixed, 1);
    return std::string(digits.data(), written.ptr) + "\u00D7";
}

}  // namespace auren::ReadingSpeed

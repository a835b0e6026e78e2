#pragma once

#include <optional>

// A natural voice's speed factor from a speech rate on the system voices'
// scale (0 to 1, 0.5 normal): linear on each side of 0.5 through the rates
// of the reading speeds 0.8, 1.0 and 1.4, so that each gives its own speed.
namespace auren::NaturalSpeechSpeed {

// The closed range of speed factors.
struct FactorRange {
    double lowerBound;
    double upperBound;
    constexpr bool contains(double factor) const { return factor >= lowerBound && factor <= upperBound; }
};
inline constexpr FactorRange range{0.5, 2.0};

// 1 for no rate or one that is not finite; else the factor, clamped.
double factor(std::optional<float> rate);

}  // namespace auren::NaturalSpeechSpeed

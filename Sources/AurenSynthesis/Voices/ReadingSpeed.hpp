#pragma once

#include <optional>
#include <string>

// The reading speed a user picks, a factor from 0.8 to 1.4 in steps of 0.1
// around normal speed, and its speech rate for the renderers: 0.42 at the
// slowest, no rate at normal speed (the renderer keeps its own), 0.6 at the
// fastest, linear on each side.
namespace auren::ReadingSpeed {

inline constexpr double standard = 1.0;
inline constexpr double lowest = 0.8;
inline constexpr double highest = 1.4;
inline constexpr double step = 0.1;

// Inside the range on a step: not finite gives 1.0; halves round away
// from zero (1.05 → 1.1, though 0.95 → 0.9 as 0.95 / 0.1 falls short).
double clamped(double speed);
// The rate of a speed; nothing at normal speed and for a speed that is not
// finite.
std::optional<float> rate(double speed);
// The speed of a rate, clamped; 1.0 for no rate or one that is not finite.
double speed(std::optional<float> rate);
// "%.1f×" of the clamped speed ("1.0×").
std::string label(double speed);

}  // namespace auren::ReadingSpeed

#pragma once

#include <optional>
#include <string>
#include <string_view>

// The optional speech rate a caller may pass to a renderer: a 32-bit float
// inside one fixed interval, which every voice turns into the same speed
// factor (the system voices' engines into their own settings, the natural
// voices into a tempo change). No rate means the voice's own default,
// always valid.
namespace auren::SpeechRate {

struct Range {
    float lowerBound = 0.0F;
    float upperBound = 1.0F;
};

// The rates a renderer takes, both ends included: 0.0 to 1.0.
constexpr Range range() { return Range{0.0F, 1.0F}; }

// The closed range of speed factors.
struct FactorRange {
    double lowerBound;
    double upperBound;
    constexpr bool contains(double factor) const { return factor >= lowerBound && factor <= upperBound; }
};
inline constexpr FactorRange factorRange{0.5, 2.0};

// How much faster than its own pace a voice speaks at `rate` (2 twice as
// fast, 0.5 half as fast): linear on each side of 0.5 through the rates of
// the reading speeds 0.8, 1.0 and 1.4, so that each of those speeds gives
// its own factor, and limited to `factorRange`; 1 for no rate or one that
// is not finite.
double speedFactor(std::optional<float> rate);

// "Speech rate must be a number from 0.0 to 1.0", each bound in its
// shortest float form with a fraction.
std::string requirement();

// Passes for no rate and for a finite rate inside `range`; otherwise throws
// AurenError::invalidInput "<requirement>; <rate> is not." with the rate in
// its shortest float form ("1.5", "2.0", "-0.25", "inf", "nan").
void validate(std::optional<float> rate);

// A rate typed by a user: spaces and tabs trimmed from both ends (not line
// breaks), the rest read whole as a float in the C locale. A number outside
// the range fails as `validate` does; anything else, infinities and NaN
// included, with "<requirement>; \"<text>\" is not." quoting the text as
// typed (control characters escaped).
float parse(std::string_view text);

// The shortest digits that read back to the same float, with ".0" after a
// whole number ("0.5", "2.0", "1e-05", "inf").
std::string floatText(float value);

}  // namespace auren::SpeechRate

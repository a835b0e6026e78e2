#pragma once

#include <optional>
#include <string>
#include <string_view>

// The optional speech rate a caller may pass to a renderer: a 32-bit float
// inside one fixed interval, which the system-voice renderer maps onto its
// engines' own rates. No rate means the voice's own default, always valid.
namespace auren::SpeechRate {

struct Range {
    float lowerBound = 0.0F;
    float upperBound = 1.0F;
};

// The rates a renderer takes, both ends included: 0.0 to 1.0.
constexpr Range range() { return Range{0.0F, 1.0F}; }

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

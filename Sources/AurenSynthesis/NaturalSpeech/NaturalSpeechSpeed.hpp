#pragma once

#include <optional>

#include "AurenSynthesis/Speech/SpeechRate.hpp"

// A natural voice's speed factor from a speech rate on the system voices'
// scale (0 to 1, 0.5 normal): the factor every voice takes from a rate
// (SpeechRate::speedFactor), by which the tempo of its speech is changed.
namespace auren::NaturalSpeechSpeed {

// The closed range of speed factors.
using FactorRange = SpeechRate::FactorRange;
inline constexpr FactorRange range = SpeechRate::factorRange;

// 1 for no rate or one that is not finite; else the factor, clamped.
inline double factor(std::optional<float> rate) { return SpeechRate::speedFactor(rate); }

}  // namespace auren::NaturalSpeechSpeed

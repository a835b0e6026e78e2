#pragma once

#include <cstddef>
#include <optional>
#include <span>

namespace auren {

// Loudness over float samples, as the final-transcript passes measure it.
namespace SampleLevels {

// The level of empty or all-zero audio, and the floor of every level.
inline constexpr double silenceDB = -120.0;

// The RMS level of the samples in dB of full scale, never below -120; -120
// for no samples or silence.
double levelDB(std::span<const float> samples);

// The start of the quietest window (least sum of squares) of `window`
// samples among those that start at `from`, every `window` samples, and end
// by `to` (clamped to the samples); the earliest of equally quiet ones.
// Nothing when no window fits.
std::optional<std::size_t> quietestWindow(std::span<const float> samples, std::size_t from, std::size_t to,
                                          std::size_t window);

}  // namespace SampleLevels
}  // namespace auren

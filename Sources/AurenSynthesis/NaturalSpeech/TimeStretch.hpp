#pragma once

#include <cstddef>
#include <span>
#include <vector>

// The tempo of mono speech changed by a speed factor, the pitch kept: the
// whole paragraph run offline through SoundTouch, whose output starts with
// the first input sample (no start-up delay is left to trim), and
// round(count / factor) samples returned.
namespace auren::TimeStretch {

// Largest distance from 1 at which a factor counts as 1.
inline constexpr double unchangedWithin = 0.001;
// Largest number of frames taken from the unit at a time.
inline constexpr std::size_t framesPerRender = 4096;
// Channels of the processing format.
inline constexpr int channelCount = 1;

// The samples unchanged when there are none, when the factor is not a
// positive finite number or lies within `unchangedWithin` of 1. A sample rate
// the unit cannot take fails with AurenError::io "Could not prepare the
// speech for its speed change."; a run that gives no speech fails with
// AurenError::io "The speech could not be sped up or slowed down.".
std::vector<float> apply(std::span<const float> samples, double sampleRate, double factor);

}  // namespace auren::TimeStretch

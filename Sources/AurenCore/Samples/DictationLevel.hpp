#pragma once

#include <span>

namespace auren {

// The microphone meter of a dictation.
namespace DictationLevel {

// The level of one frame of samples (nominally -1 to 1) for the meter,
// between 0 and 1 on a scale of decibels: the frame's mean power, -55 dB of
// full scale and below giving 0, -15 dB and above giving 1, linear between.
// 0 for no samples, silence, and a frame holding an infinite or not-a-number
// sample. One pass over the samples; nothing allocated.
double level(std::span<const float> samples);

}  // namespace DictationLevel
}  // namespace auren

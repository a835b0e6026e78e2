#pragma once

#include <cstddef>
#include <span>

namespace auren {

// The loudness of a span and where to halve it. Pure.
namespace WhisperSpanAudio {

// The RMS level in dB of full scale, never below -120; -120 for no samples
// or silence.
double levelDB(std::span<const float> samples);

// Where to halve a span: the middle of the quietest 0.1 s window (1600
// samples, the first of equally quiet ones) among those that start at a
// quarter of the span, every 1600 samples, and end by three quarters; the
// middle of the span when less than one window fits there.
std::size_t quietestCut(std::span<const float> samples);

}  // namespace WhisperSpanAudio
}  // namespace auren

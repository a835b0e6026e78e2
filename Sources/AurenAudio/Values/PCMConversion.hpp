#pragma once

#include "AurenAudio/Values/PCMBuffer.hpp"
#include "AurenCore/Session/PCMFrame.hpp"

namespace auren {

// Copies between PCM buffers of any format and interleaved float frames.
namespace PCMConversion {

// The first frameLength() frames of `buffer` as a frame starting at
// `startTime`: float samples as they are, 16-bit integers × 2^-15, 32-bit
// integers × 2^-31, channels side by side. The frame's own check applies
// ("Invalid PCM frame format or timestamp.").
PCMFrame copy(const PCMBuffer& buffer, double startTime);

// A standard-format buffer (32-bit float, one plane per channel) holding the
// frame, its capacity and length the frame's frame count.
// "Could not allocate PCM audio buffer." when it cannot be made.
PCMBuffer makeBuffer(const PCMFrame& frame);

}  // namespace PCMConversion

}  // namespace auren

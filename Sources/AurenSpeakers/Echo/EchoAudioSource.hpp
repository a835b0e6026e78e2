#pragma once

#include <cstdint>

namespace auren {

// One mono 16 kHz track of 32-bit float samples (full scale ±1), as the echo
// analysis reads the microphone and the call's audio.
class EchoAudioSource {
public:
    virtual ~EchoAudioSource() = default;

    virtual std::int64_t sampleCount() const = 0;
    // Writes exactly `count` samples, those from index `from` on, into
    // `destination`; indices outside the track are written as 0, so a read may
    // start before the track or run past its end. Nothing when `count` ≤ 0.
    // An error it throws ends the analysis.
    virtual void read(std::int64_t from, std::int64_t count, float* destination) const = 0;
};

}  // namespace auren

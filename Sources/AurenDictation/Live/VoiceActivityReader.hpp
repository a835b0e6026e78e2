#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "AurenWhisper/WhisperSpanPlan.hpp"

namespace auren {

// A voice activity detector read while audio arrives: 16 kHz mono samples
// in, the speech found so far out, in samples since the first one fed. Every
// call may throw when the detector fails.
class VoiceActivityReader {
public:
    static constexpr double sampleRate = 16000;

    virtual ~VoiceActivityReader() = default;

    virtual void append(std::span<const float> samples) = 0;
    // The audio has ended: what still waits is read too.
    virtual void finish() = 0;
    virtual std::vector<SampleRange> speech() const = 0;
    // Samples read so far.
    virtual std::int64_t analysed() const = 0;
};

}  // namespace auren

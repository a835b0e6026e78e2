#pragma once

#include <cstdint>

namespace auren {

// Mono samples at 16 kHz that a diarization engine pulls as floats, from
// any thread.
class DiarizationSampleSource {
public:
    static constexpr std::int64_t sampleRate = 16000;

    virtual ~DiarizationSampleSource() = default;

    virtual std::int64_t sampleCount() const = 0;
    // Writes `count` floats for the samples `offset` ... `offset + count - 1`;
    // positions outside 0 ..< sampleCount() are written as 0.
    virtual void copySamples(float* into, std::int64_t offset, std::int64_t count) const = 0;
};

}  // namespace auren

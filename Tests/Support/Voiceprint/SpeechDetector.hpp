#pragma once

#include <cstddef>
#include <span>
#include <stop_token>
#include <vector>

#include "AurenCore/TextRepair/ModelDescriptor.hpp"
#include "Support/Voiceprint/SpeechSpan.hpp"

namespace auren {

// Voice activity detection over blocks of 16 kHz mono samples. `speech`
// may be called from any thread; implementations serialise their own state.
class SpeechDetector {
public:
    virtual ~SpeechDetector() = default;

    // How many `speech` calls may usefully run at once.
    virtual std::size_t concurrency() const { return 1; }

    // The voice activity model, as the diarizer records it.
    virtual ModelDescriptor model() const = 0;

    // The spans of speech in `samples` (in samples from its start), in order;
    // throws on failure.
    virtual std::vector<SpeechSpan> speech(std::span<const float> samples, std::stop_token token) = 0;
};

}  // namespace auren

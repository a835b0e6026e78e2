#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenPocket/Voices/NaturalVoice.hpp"

namespace auren {

// The natural speech engine's one operation: the speech of a text in a
// natural voice, as mono 32-bit float samples at NaturalSpeechFormat's rate.
// The seed seeds the engine's sampling, so a paragraph can be taken again
// with another. Blocks; a stop request ends it with CancellationError and no
// samples; other failures are the engine's, passed on unchanged.
class NaturalSpeechBackend {
public:
    virtual ~NaturalSpeechBackend() = default;

    virtual std::vector<float> synthesize(const std::string& text, const NaturalVoice& voice, std::uint64_t seed,
                                          std::stop_token stopToken) = 0;
};

}  // namespace auren

#pragma once

#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

namespace auren {

// Hears a take back as text: the hear-back check of a natural-voice render.
// Blocking; callable from any thread, one call at a time per render.
class SpeechChunkChecker {
public:
    virtual ~SpeechChunkChecker() = default;

    // What the recogniser hears in mono float samples at `sampleRate` in a
    // language ("en" or "fr"); none when this checker cannot check that
    // language at all. A stop request ends it with CancellationError; any
    // other failure is the recogniser's.
    virtual std::optional<std::string> transcript(std::span<const float> samples, double sampleRate,
                                                  std::string_view language, std::stop_token stop) = 0;
};

}  // namespace auren

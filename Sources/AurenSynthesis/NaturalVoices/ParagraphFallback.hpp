#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace auren {

// A system voice reading one paragraph that a natural voice could not: what
// every natural-voice renderer is built with. Blocking; callable from any
// thread.
class ParagraphFallback {
public:
    struct Read {
        // Mono float samples at the rate asked for.
        std::vector<float> samples;
        // The display name of the system voice that read.
        std::string voice;
    };

    virtual ~ParagraphFallback() = default;

    // The system voice proposed for a language in default render settings.
    virtual std::optional<std::string> defaultVoice(std::string_view language) const = 0;

    // The paragraph read by `voice` (none: the best voice for the language)
    // at `sampleRate`. A stop request ends it with CancellationError.
    virtual Read samples(const std::string& text, const std::optional<std::string>& voice, std::string_view language,
                         double sampleRate, std::stop_token stop = {}) const = 0;
};

}  // namespace auren

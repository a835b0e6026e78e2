#pragma once

#include <string>
#include <string_view>

namespace auren {

// The text normaliser that gets the last word after the spoken-form rules:
// the natural-voice engine's own (EngineSpokenFormNormalizer) or a test's.
// Implementations are called from any thread and keep no state between calls.
class SpokenFormNormalizer {
public:
    virtual ~SpokenFormNormalizer() = default;

    // The text as the engine should read it in `language` (the same language
    // string the rules were given).
    virtual std::string normalize(std::string_view text, std::string_view language) const = 0;
};

}  // namespace auren

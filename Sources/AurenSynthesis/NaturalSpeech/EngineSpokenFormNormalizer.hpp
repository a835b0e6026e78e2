#pragma once

#include <string>
#include <string_view>

#include "AurenPocket/Synthesis/EngineSpokenForm.hpp"
#include "AurenSynthesis/NaturalSpeech/SpokenFormNormalizer.hpp"

namespace auren {

// The natural-voice engine's spoken form as the normaliser that runs after
// the spoken-form rules.
class EngineSpokenFormNormalizer final : public SpokenFormNormalizer {
public:
    std::string normalize(std::string_view text, std::string_view language) const override {
        return engine_.normalize(text, language);
    }

private:
    EngineSpokenForm engine_;
};

}  // namespace auren

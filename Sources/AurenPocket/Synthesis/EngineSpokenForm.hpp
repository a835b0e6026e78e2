#pragma once

#include <string>
#include <string_view>

namespace auren {

// The spoken form of the natural-voice engine. The engine has no written-to-
// spoken normaliser of its own (the reading pipeline's spoken-form rules run
// before it), so the text comes back unchanged in every language.
struct EngineSpokenForm {
    std::string normalize(std::string_view text, std::string_view language) const {
        static_cast<void>(language);
        return std::string(text);
    }
};

}  // namespace auren

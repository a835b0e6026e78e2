#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace auren {

// How likely a text is in each of a meeting's languages: (text, language
// identifiers) -> probability by identifier, keyed by the identifiers passed
// in. The language merge calls one scorer one call after another, never at
// once; scoring side by side, it gives each thread a scorer of its own.
using LanguageProbabilities = std::map<std::string, double>;
using LanguageScorer =
    std::function<LanguageProbabilities(std::string_view text, const std::vector<std::string>& languages)>;

}  // namespace auren

/*
 * Cuts text into words with one shared pattern; `words` turns what `matches` finds into spelling
 * forms.
 */
#include "AurenCore/Language/WordPattern.hpp"

#include "AurenCore/Language/SpokenWords.hpp"

namespace auren::WordPattern {

const UnicodeRegex& regex() {
    // Compiled on the first call; the language makes concurrent first callers wait for it.
    static const UnicodeRegex compiled("[\\p{L}\\p{N}]+(?:['\u2019][\\p{L}\\p{N}]+)*");
    return compiled;
}

std::vector<UnicodeRegex::Match> matches(std::string_view text) { return regex().matches(text); }

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> result;
    for (const auto& match : matches(text)) result.push_back(SpokenWords::spelling(match.text()));
    return result;
}

}  // namespace auren::WordPattern

/*
 * Judges whether two words could be the same spoken word, trying cheap comparisons before the edit
 * distance. `isClose` derives the forms it needs step by step from raw words, while `isVariant`
 * works on `Features` prepared once, which suits comparing one word with many. `changesPolarity`
 * strips prefixes and leaves the comparison of what remains to `isClose`.
 */
#include "AurenCore/Language/WordFeatures.hpp"

#include <algorithm>
#include <numeric>

#include "AurenCore/Language/Homophones.hpp"
#include "AurenCore/Language/SoundKey.hpp"
#include "AurenCore/Language/SpokenWords.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/UTF8.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren::SpokenWords {

// `characters` and `sound` are built from the member `letters`, so `letters` must stay declared
// before them in the struct.
Features::Features(std::string_view word)
    : letters(SpokenWords::letters(word)),
      characters(Graphemes::split(letters)),
      spelling(SpokenWords::spelling(word)),
      sound(SpokenWords::sound(letters)) {}

std::size_t editDistance(const std::vector<std::string>& s, const std::vector<std::string>& t) {
    if (s.empty()) return t.size();
    if (t.empty()) return s.size();
    std::vector<std::size_t> previous(t.size() + 1);
    std::vector<std::size_t> current(t.size() + 1);
    // Row zero: reaching the first j characters of `t` from nothing takes j insertions.
    std::iota(previous.begin(), previous.end(), std::size_t{0});
    for (std::size_t i = 1; i <= s.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= t.size(); ++j) {
            const std::size_t substitution = previous[j - 1] + (s[i - 1] == t[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
        }
        // The finished row becomes `previous`, so after the last round the answer is there and not
        // in `current`.
        std::swap(previous, current);
    }
    return previous[t.size()];
}

bool isClose(std::string_view a, std::string_view b, std::optional<std::string_view> language) {
    const std::string lettersA = letters(a);
    const std::string lettersB = letters(b);
    if (lettersA == lettersB) return true;
    if (areHomophones(spelling(a), spelling(b), language)) return true;
    // Two empty forms were already equal above, so here just one word lacks letters.
    if (lettersA.empty() || lettersB.empty()) return false;
    const std::string soundA = sound(lettersA);
    const std::string soundB = sound(lettersB);
    if (soundA == soundB) return true;
    const auto charactersA = Graphemes::split(lettersA);
    const auto charactersB = Graphemes::split(lettersB);
    // Doubling the distance avoids rounding: with 5 characters in the longer word, 2 changes pass
    // (4 > 5 is false) and 3 fail.
    if (2 * editDistance(charactersA, charactersB) > std::max(charactersA.size(), charactersB.size())) return false;
    return roughSound(soundA) == roughSound(soundB);
}

bool isVariant(const Features& word, const Features& of, std::optional<std::string_view> language) {
    if (word.letters == of.letters) return true;
    if (areHomophones(word.spelling, of.spelling, language)) return true;
    if (word.letters.empty() || of.letters.empty()) return false;
    if (word.sound != of.sound) return false;
    // The floor of 2 lets one-letter words differ by one change; without it 1 / 2 would allow
    // none.
    const std::size_t longer = std::max<std::size_t>(std::max(word.characters.size(), of.characters.size()), 2);
    return editDistance(word.characters, of.characters) <= longer / 2;
}

bool isVariant(std::string_view word, std::string_view of, std::optional<std::string_view> language) {
    return isVariant(Features(word), Features(of), language);
}

// Declared with the word classes; it rests on `isClose`.
bool changesPolarity(std::string_view a, std::string_view b, std::optional<std::string_view> language) {
    // Prefixes are compared byte by byte, so accented letters must be composed first; ASCII is
    // already in that form.
    const auto composed = [](std::string_view word) { return UTF8::isASCII(word) ? std::string(word) : Unicode::nfc(word); };
    const std::string first = composed(a);
    const std::string second = composed(b);
    std::vector<std::string> allPrefixes = negatingPrefixes();
    allPrefixes.insert(allPrefixes.end(), neutralPrefixes().begin(), neutralPrefixes().end());
    // Either word may carry the negating prefix, so both orders are tried.
    for (const auto& [x, y] : {std::pair{first, second}, std::pair{second, first}}) {
        for (const auto& prefix : negatingPrefixes()) {
            if (!x.starts_with(prefix) || y.starts_with(prefix)) continue;
            const std::string stem = x.substr(prefix.size());
            if (Graphemes::count(stem) < 3) continue;
            if (isClose(stem, y, language)) return true;
            // The other word may have a prefix of its own, negating or neutral, so its remainder
            // is compared as well.
            for (const auto& other : allPrefixes) {
                if (!y.starts_with(other)) continue;
                const std::string rest = y.substr(other.size());
                if (Graphemes::count(rest) > 2 && isClose(stem, rest, language)) return true;
            }
        }
    }
    return false;
}

}  // namespace auren::SpokenWords

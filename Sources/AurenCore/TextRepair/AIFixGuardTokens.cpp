/*
 * Cuts a text into words and the gaps around them and notes for each word whether it is structured
 * or a name. The constructor fills parallel lists in one pass over WordPattern's matches, so index
 * i means the same word in each, and raw and gaps taken in turn give the text back. isStructured
 * looks beyond the word itself, through hasSymbols, to the whole run between white space.
 */
#include "AurenCore/TextRepair/AIFixGuardTokens.hpp"

#include <algorithm>
#include <initializer_list>

#include "AurenCore/Language/SpokenWords.hpp"
#include "AurenCore/Language/WordPattern.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Scalars.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenCore/TextRepair/AIFixGuard.hpp"

namespace auren::AIFixGuard {

namespace {

bool isOneOf(char32_t c, std::initializer_list<char32_t> set) { return std::find(set.begin(), set.end(), c) != set.end(); }

bool isOpeningMark(char32_t c) {
    return isOneOf(c, {U'(', U'[', U'{', U'"', U'\'', U'\u201C', U'\u2018', U'\u00AB', U'\u00BF', U'\u00A1'});
}
bool isClosingMark(char32_t c) {
    return isOneOf(c, {U'.', U',', U';', U':', U'!', U'?', U'\u2026', U')', U']', U'}', U'"', U'\'', U'\u201D',
                       U'\u2019', U'\u00BB'});
}

bool isSpace(char32_t c) { return Unicode::isWhitespaceOrNewline(c); }

}  // namespace

bool Tokens::isSymbol(char32_t c) {
    return isOneOf(c, {U'@', U'/', U'\\', U'.', U'_', U'#', U'$', U'%', U'&', U'=', U'+', U'~', U'`', U'<',
                       U'>', U'|', U'*', U'^', U'(', U')', U'[', U']', U'{', U'}', U':', U';', U'!', U'?'});
}

bool Tokens::isHyphen(char32_t c) { return isOneOf(c, {U'-', U'\u2010', U'\u2011', U'\u2012'}); }

bool Tokens::hasSymbols(UTF8Range range, std::string_view text) {
    // Both ends are held within the text, so the scans below start at a valid position.
    std::size_t start = std::min(range.location.value, text.size());
    std::size_t end = std::min(range.end().value, text.size());
    // Widens the range to the nearest white space on each side: "foo" in "see foo/bar now" becomes
    // "foo/bar". A length of 0 ends the scan at the text's edge.
    for (auto c = Scalars::before(text, start); c.length > 0 && !isSpace(c.value); c = Scalars::before(text, start))
        start -= c.length;
    for (auto c = Scalars::at(text, end); c.length > 0 && !isSpace(c.value); c = Scalars::at(text, end)) end += c.length;
    std::vector<char32_t> token;
    for (std::size_t i = start; i < end;) {
        const auto c = Scalars::at(text, i);
        token.push_back(c.value);
        i += c.length;
    }
    // Marks at the edges are ordinary punctuation and do not count: "(hello)." has no symbols,
    // while "(a/b)." keeps its slash. A run of marks alone shrinks to nothing and gives false.
    std::size_t first = 0, last = token.size();
    while (first < last && isOpeningMark(token[first])) ++first;
    while (last > first && isClosingMark(token[last - 1])) --last;
    return std::any_of(token.begin() + static_cast<std::ptrdiff_t>(first),
                       token.begin() + static_cast<std::ptrdiff_t>(last),
                       [](char32_t c) { return Unicode::hasNumericType(c) || isSymbol(c) || isHyphen(c); });
}

bool Tokens::isStructured(UTF8Range range, std::string_view text) {
    const auto characters = Graphemes::split(text.substr(range.location.value, range.length));
    // A capital after the first character is enough without looking at the surroundings, as in
    // "iPhone".
    if (characters.size() > 1 && std::any_of(characters.begin() + 1, characters.end(), [](const std::string& c) {
            return Unicode::isUppercaseCharacter(c);
        }))
        return true;
    return hasSymbols(range, text);
}

Tokens::Tokens(std::string_view text, std::optional<std::string_view> language, bool midSentence) {
    std::size_t previousEnd = 0;
    for (const auto& match : WordPattern::matches(text)) {
        const UTF8Range range = match.utf8Range();
        gaps.emplace_back(text.substr(previousEnd, range.location.value - previousEnd));
        raw.push_back(match.text());
        words.push_back(SpokenWords::spelling(match.text()));
        structured.push_back(isStructured(range, text));
        // raw already holds this word, so a size of 1 means the first. No word precedes it, so
        // midSentence decides instead of its gap.
        const bool startsSentence = raw.size() == 1 ? !midSentence : endsSentence(gaps.back());
        names.push_back(isName(match.text(), startsSentence, language));
        previousEnd = range.end().value;
    }
    // The closing gap is added even when empty; a text without words is this one gap.
    gaps.emplace_back(text.substr(previousEnd));
    frozen.assign(raw.size(), std::nullopt);
}

}  // namespace auren::AIFixGuard

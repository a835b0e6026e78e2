/*
 * Locates the heard phrases of corrections in a text and picks the corrections worth passing on
 * within a budget. `Spoken` reduces a text to words and normalised marks, so that phrase and text
 * are compared in the same form. `Finder` indexes the words of one text when it is built, then
 * looks up each phrase by taking the positions of its first word as candidate starts and checking
 * the rest from there. `select` puts all its corrections to a single `Finder`, so words that recur
 * in several phrases are looked up only once.
 */
#include "AurenCore/TextRepair/AIFixReference.hpp"

#include <algorithm>

#include "AurenCore/Language/SpokenWords.hpp"
#include "AurenCore/Language/WordPattern.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenCore/TextRepair/AIFixGuardTokens.hpp"

namespace auren::AIFixReference {

namespace {

// The tests below classify a whole character by its first code point, so a letter with combining
// accents still counts as a letter. An empty string has none and fails each of them.
std::optional<char32_t> scalarOf(const std::string& character) { return Unicode::firstScalar(character); }

bool isWhitespace(const std::string& character) {
    const auto c = scalarOf(character);
    return c && Unicode::isWhitespaceOrNewline(*c);
}

bool isLetter(const std::string& character) {
    const auto c = scalarOf(character);
    return c && Unicode::isAlphabetic(*c);
}

bool isDigit(const std::string& character) {
    const auto c = scalarOf(character);
    return c && Unicode::hasNumericType(*c);
}

bool isApostrophe(const std::string& character) { return character == "'" || character == "\u2019"; }

bool isHyphen(const std::string& character) {
    const auto c = scalarOf(character);
    return c && AIFixGuard::Tokens::isHyphen(*c);
}

}  // namespace

// ---- Spoken -----------------------------------------------------------------

std::optional<std::string> Spoken::breakMark(const std::vector<std::string>& gap, std::size_t at, bool beforeWord) {
    const std::string& c = gap[at];
    const auto scalar = scalarOf(c);
    // Looks only at the rest of the same gap. White space after a straight quote shows that it
    // closes what came before.
    const auto whitespaceAfter = [&] {
        return std::any_of(gap.begin() + static_cast<std::ptrdiff_t>(at) + 1, gap.end(), isWhitespace);
    };
    if (scalar && Unicode::isNewline(*scalar)) return "\n";
    if (c == "\u201C" || c == "\u00AB") return "\u201C";
    if (c == "\u201D" || c == "\u00BB") return "\u201D";
    // In `said "hello` the quote touches the next word and opens; in `hello" she` a space follows
    // and it closes. In the gap after the last word it always closes.
    if (c == "\"") return (beforeWord && !whitespaceAfter()) ? "\u201C" : "\u201D";
    if (c == "\u2018" || c == "\u201B") return "\u2018";
    if (c == "\u2019" || c == "'") return (!beforeWord || whitespaceAfter()) ? "\u2019" : "\u2018";
    if (c == "\u2014" || c == "\u2013") return "\u2014";
    // With white space anywhere in the gap a hyphen serves as a dash, so "a - b" and "a — b" give
    // the same mark. A hyphen in a gap without white space goes on to the tests below.
    if (isHyphen(c) && std::any_of(gap.begin(), gap.end(), isWhitespace)) return "\u2014";
    if (c == "." || c == "!" || c == "?" || c == "\u2026" || c == ":" || c == ";") return c;
    if (scalar && AIFixGuard::Tokens::isSymbol(*scalar)) return c;
    return std::nullopt;
}

// Order and repetition are kept: "?!" differs from "!?", and three periods differ from the single
// ellipsis character.
std::string Spoken::breakMarks(std::string_view gap, bool beforeWord) {
    const auto characters = Graphemes::split(gap);
    std::string result;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        if (auto mark = breakMark(characters, i, beforeWord)) result += *mark;
    }
    return result;
}

// Each match adds one break and one word, so `breaks[i]` is the gap in front of `words[i]`. A text
// without words ends up wholly in `trailing`.
Spoken::Spoken(std::string_view text) {
    std::size_t previousEnd = 0;
    for (const auto& match : WordPattern::matches(text)) {
        const UTF8Range range = match.utf8Range();
        breaks.push_back(breakMarks(text.substr(previousEnd, range.location.value - previousEnd), true));
        words.push_back(SpokenWords::spelling(match.text()));
        previousEnd = range.end().value;
    }
    trailing = breakMarks(text.substr(previousEnd), false);
}

// ---- Finder -----------------------------------------------------------------

Finder::Finder(std::string_view text, std::optional<std::string> language, Lexicon lexicon)
    : text_(text), language_(std::move(language)), lexicon_(std::move(lexicon)) {
    // The same matches in the same order as in `Spoken`, so one index serves `text_.words`,
    // `symbolic_` and `capitalized_`. `text` itself is not kept and need not outlive the
    // constructor.
    for (const auto& match : WordPattern::matches(text)) {
        symbolic_.push_back(AIFixGuard::Tokens::hasSymbols(match.utf8Range(), text));
        capitalized_.push_back(Unicode::isUppercaseCharacter(Graphemes::prefix(match.text(), 1)));
    }
    for (std::size_t i = 0; i < text_.words.size(); ++i) positions_[text_.words[i]].push_back(i);
    for (const auto& [word, ignored] : positions_) features_.emplace(word, SpokenWords::Features(word));
}

// The returned reference points into a cache. It stays valid through later calls, because
// inserting into a std::map does not move its existing entries.
const std::set<std::size_t>& Finder::positions(const std::string& word, bool capitalizedVariants) {
    if (!capitalizedVariants) {
        if (const auto found = saidPlain_.find(word); found != saidPlain_.end()) return found->second;
        std::set<std::size_t> plain = positions(word, true);
        const auto own = positions_.find(word);
        // Positions with the word's own spelling form stay even when written with a capital; only
        // capitalised variants are dropped.
        std::erase_if(plain, [&](std::size_t i) {
            const bool isOwn = own != positions_.end() &&
                               std::find(own->second.begin(), own->second.end(), i) != own->second.end();
            return !isOwn && capitalized_[i];
        });
        return saidPlain_.emplace(word, std::move(plain)).first->second;
    }
    if (const auto found = said_.find(word); found != said_.end()) return found->second;
    std::set<std::size_t> result;
    if (const auto own = positions_.find(word); own != positions_.end()) result.insert(own->second.begin(), own->second.end());
    const std::optional<std::string_view> language = language_;
    // Words that are not content words match by their own spelling form alone.
    if (SpokenWords::isContent(word, language)) {
        const SpokenWords::Features wanted(word);
        for (const auto& [other, indices] : positions_) {
            if (other == word) continue;
            if (!SpokenWords::isVariant(features_.at(other), wanted, language)) continue;
            // A variant that is itself a known word is taken as what was said, not as a
            // misspelling of `word`. One that would turn the polarity round is left out as well.
            if (lexicon_.isWord(other)) continue;
            if (SpokenWords::changesPolarity(other, word, language)) continue;
            result.insert(indices.begin(), indices.end());
        }
    }
    return said_.emplace(word, std::move(result)).first->second;
}

bool Finder::isNameLike(std::string_view text) {
    auto characters = Graphemes::split(text);
    const auto letterOrDigit = [](const std::string& c) { return isLetter(c) || isDigit(c); };
    while (!characters.empty() && !letterOrDigit(characters.front())) characters.erase(characters.begin());
    // A closing apostrophe is kept, so "dogs'" is still a single token of letters.
    while (!characters.empty() && !letterOrDigit(characters.back()) && !isApostrophe(characters.back()))
        characters.pop_back();
    if (characters.empty()) return false;
    if (std::any_of(characters.begin(), characters.end(), isWhitespace)) return false;
    std::vector<std::size_t> letterCounts;
    std::size_t letters = 0;
    bool inPiece = false;
    for (const auto& c : characters) {
        if (isHyphen(c)) {
            // `inPiece` keeps doubled hyphens from adding an empty piece with no letters.
            if (inPiece) letterCounts.push_back(letters);
            letters = 0;
            inPiece = false;
            continue;
        }
        inPiece = true;
        if (isLetter(c)) {
            ++letters;
        } else if (!isApostrophe(c)) {
            return false;
        }
    }
    if (inPiece) letterCounts.push_back(letters);
    if (letterCounts.empty()) return false;
    // "well-known" has pieces of 4 and 5 letters and passes; "x-ray" has 1 and 3 and fails. "-x"
    // loses its hyphen above, leaving one piece, for which one letter is enough.
    const std::size_t needed = letterCounts.size() == 1 ? 1 : 2;
    return std::all_of(letterCounts.begin(), letterCounts.end(), [&](std::size_t n) { return n >= needed; });
}

std::vector<WordSpan> Finder::matches(std::string_view heard) {
    const Spoken h(heard);
    const std::size_t n = h.words.size();
    const std::size_t count = text_.words.size();
    if (n == 0 || count < n) return {};
    std::vector<bool> heardSymbols;
    for (const auto& match : WordPattern::matches(heard))
        heardSymbols.push_back(AIFixGuard::Tokens::hasSymbols(match.utf8Range(), heard));
    // For a name-like phrase, a variant written with a capital in the text does not count as the
    // phrase.
    const bool capitalizedVariants = !isNameLike(heard);

    std::vector<WordSpan> result;
    // The set is ordered, which makes the result ascend by start.
    const std::set<std::size_t> starts = positions(h.words[0], capitalizedVariants);
    for (const std::size_t s : starts) {
        const std::size_t e = s + n;
        if (e > count) continue;
        // At the outer edges the text may have further marks beyond those of the phrase, so a
        // phrase without outer marks fits in any surroundings. Between the words the marks must be
        // equal.
        if (!text_.breaks[s].ends_with(h.breaks[0])) continue;
        if (!(e < count ? text_.breaks[e] : text_.trailing).starts_with(h.trailing)) continue;
        bool accepted = true;
        for (std::size_t i = 0; i < n && accepted; ++i) {
            // A word inside a token with symbols, such as part of an address, matches only if the
            // phrase has symbols at that word too. The reverse is not refused.
            if (symbolic_[s + i] && !heardSymbols[i]) accepted = false;
        }
        // Starts at 1 because the first word already matched by supplying `s`.
        for (std::size_t i = 1; i < n && accepted; ++i) {
            if (text_.breaks[s + i] != h.breaks[i] || !positions(h.words[i], capitalizedVariants).contains(s + i))
                accepted = false;
        }
        if (accepted) result.push_back(WordSpan{s, e});
    }
    return result;
}

// ---- Selection --------------------------------------------------------------

std::int64_t estimatedTokens(const Correction& correction) {
    // Counted in graphemes; adding 2 rounds the third up. With 5 and 6 characters: 13 / 3 = 4,
    // plus 3 gives 7. The least possible cost is 3, for two empty texts.
    const auto characters = Graphemes::count(correction.heard) + Graphemes::count(correction.meant);
    return static_cast<std::int64_t>((characters + 2) / 3 + 3);
}

std::vector<Correction> select(const std::vector<Correction>& corrections, std::string_view text,
                               std::int64_t budget, const std::optional<std::string>& language,
                               std::optional<Lexicon> lexicon, std::stop_token token) {
    if (!lexicon) {
        std::vector<std::string> taught;
        for (const auto& correction : corrections) taught.push_back(correction.meant);
        lexicon.emplace(language, taught, true);
    }
    Finder finder(text, language, *lexicon);
    std::vector<Correction> chosen;
    std::int64_t remaining = budget;
    for (auto it = corrections.rbegin(); it != corrections.rend(); ++it) {
        if (token.stop_requested()) break;
        const std::int64_t cost = estimatedTokens(*it);
        // The cost is compared first, which spares the search for a correction that cannot fit.
        // With a budget of 20 and matching costs 9, 15 and 8 from the newest, the first and third
        // are taken and 3 remains.
        if (remaining >= cost && !finder.matches(it->heard).empty()) {
            chosen.push_back(*it);
            remaining -= cost;
        }
    }
    return chosen;
}

std::vector<WordSpan> matches(std::string_view heard, std::string_view text, const std::optional<std::string>& language,
                              std::optional<Lexicon> lexicon) {
    // Unlike in `select`, the lexicon made here is taught no words. The `Finder` lives for this
    // one call, so many phrases against one text are better put to a shared one.
    if (!lexicon) lexicon.emplace(language, std::vector<std::string>{}, true);
    return Finder(text, language, *lexicon).matches(heard);
}

}  // namespace auren::AIFixReference

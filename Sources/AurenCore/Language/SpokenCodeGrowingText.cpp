/*
 * Decides how much of a dictated text can be released while more words may still arrive, and
 * whether a text says any code symbol at all. The text is split into words that keep their byte
 * offsets; the search then walks backwards from the end over symbol words, spelled letters and a
 * few ordinary words, and the text is cut at the start of a word. A word that ends a clause stops
 * these walks, since nothing before it can join what comes later.
 */
#include "AurenCore/Language/SpokenCodeGrowingText.hpp"

#include <vector>

#include "AurenCore/Language/SpokenCodeItem.hpp"
#include "AurenCore/Language/SpokenWords.hpp"
#include "AurenCore/Text/Scalars.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenCore/Text/UnicodeRegex.hpp"

namespace auren::SpokenCode {

namespace {

const UnicodeRegex& letterRuns() {
    static const UnicodeRegex regex("[\\p{L}]+");
    return regex;
}

// Weak entries are left out, so a word that is just as likely to be prose does not hold text back.
std::vector<SymbolWord> strongPhrases(Language language) {
    std::vector<SymbolWord> phrases;
    for (const auto& entry : symbolWords(language)) {
        if (entry.strong) phrases.push_back(entry);
    }
    return phrases;
}

// The text keeps its punctuation because endsClause reads the last mark, while folded drops it so
// that "Slash," still compares equal to "slash".
struct Word {
    std::size_t start = 0;
    std::string text;
    std::string folded;  // clause marks trimmed from both ends, then folded
};

std::vector<Word> wordsOf(std::string_view text) {
    std::vector<Word> words;
    for (const auto range : wordsIn(text, UTF8Range{UTF8Offset{0}, text.size()})) {
        Word word{range.location.value, std::string(text.substr(range.location.value, range.length)), {}};
        word.folded = fold(Unicode::trimmed(word.text, isClauseMark));
        words.push_back(std::move(word));
    }
    return words;
}

// Holds a view of the text, not a copy, so it must not outlive the caller's string.
class GrowingText {
public:
    GrowingText(std::string_view text, Language language)
        : text_(text), language_(language), words_(wordsOf(text)), phrases_(strongPhrases(language)) {}

    // The order of the tests matters. Text without words, or whose last word closes a clause, is
    // released unchanged; next comes a symbol run, then trailing letters, then a single content
    // word. "Call it A B" has no symbol run, so k goes from 4 to 2 and "Call it" is released.
    std::string withheld() const {
        const std::size_t n = words_.size();
        if (n == 0 || endsClause(n - 1)) return std::string(text_);
        if (const auto run = symbolRunNearTheEnd()) return cutBeforeRun(*run);
        std::size_t k = n;
        while (k > 0 && isLetter(k - 1) && !endsClause(k - 1)) --k;
        if (k < n) return cutAt(k);
        if (SpokenWords::isContent(words_[n - 1].folded, language_)) return cutAt(n - 1);
        return std::string(text_);
    }

private:
    // An initialism such as "U.S." ends in a full stop that belongs to the word, so it does not
    // count as a clause end.
    bool endsClause(std::size_t i) const {
        const std::string& word = words_[i].text;
        return !word.empty() && isClauseMark(Scalars::before(word, word.size()).value) &&
               !isInitialism(word);
    }

    // Word i stands inside an occurrence of a strong phrase, or among the
    // first words of one that the end of the text cuts off.
    bool isSymbol(std::size_t i) const {
        // Tries each position k that word i could hold in the phrase, with s as the phrase's first
        // word. Near the end fewer words are compared: with n = 4, i = 3 and a two-word phrase, k
        // = 0 gives s = 3 and available = 1, so its first word alone is enough.
        const std::size_t n = words_.size();
        for (const auto& phrase : phrases_) {
            const std::size_t m = phrase.words.size();
            for (std::size_t k = 0; k < m && k <= i; ++k) {
                const std::size_t s = i - k;
                const std::size_t available = std::min(m, n - s);
                bool equal = true;
                for (std::size_t j = 0; j < available && equal; ++j) equal = words_[s + j].folded == phrase.words[j];
                if (equal) return true;
            }
        }
        return false;
    }

    // Letter names marked common are ordinary words here, so they use up the allowance of three
    // instead of passing freely.
    bool isLetter(std::size_t i) const {
        if (isSpelledCapital(words_[i].text)) return true;
        const auto name = letterName(words_[i].folded, language_);
        return name && !name->common;
    }

    // The first word of a symbol run near the end, if there is one.
    std::optional<std::size_t> symbolRunNearTheEnd() const {
        const std::size_t n = words_.size();
        std::optional<std::size_t> start;
        std::size_t ordinary = 0;
        for (std::size_t i = n; i-- > 0;) {
            if (i < n - 1 && endsClause(i)) break;
            if (isSymbol(i)) {
                start = i;
                break;
            }
            if (isLetter(i)) continue;
            if (++ordinary > 3) break;
        }
        if (!start) return std::nullopt;
        ordinary = 0;
        for (std::size_t j = *start; j-- > 0;) {
            if (endsClause(j)) break;
            if (isSymbol(j)) {
                start = j;
                // The allowance applies to each gap. With symbols at words 0, 4 and 8 and ordinary
                // words between them, the start moves from 8 to 4 to 0.
                ordinary = 0;
                continue;
            }
            if (isLetter(j)) continue;
            if (++ordinary > 3) break;
        }
        return start;
    }

    // Letters spelled right before the run may belong to the same token, so they are held back
    // with it. Otherwise one content word is held back, unless it ends a clause.
    std::string cutBeforeRun(std::size_t s) const {
        if (s == 0) return cutAt(0);
        std::size_t k = s;
        while (k > 0 && isLetter(k - 1) && !endsClause(k - 1)) --k;
        if (k < s) return cutAt(k);
        if (endsClause(s - 1) || isSymbol(s - 1)) return cutAt(s);
        return cutAt(SpokenWords::isContent(words_[s - 1].folded, language_) ? s - 1 : s);
    }

    // The text before word c, spaces and tabs trimmed from both ends.
    std::string cutAt(std::size_t c) const {
        // Line breaks are not trimmed, so one standing before the withheld word is released with
        // the text. c must be a valid word index.
        return Unicode::trimmed(text_.substr(0, words_[c].start), [](char32_t ch) { return ch == U' ' || ch == U'\t'; });
    }

    std::string_view text_;
    Language language_;
    std::vector<Word> words_;
    std::vector<SymbolWord> phrases_;
};

}  // namespace

// Letter runs are compared without regard to what separates them, and a phrase must be complete,
// unlike in isSymbol, where a cut-off phrase counts. The size test keeps std::equal within the
// words.
bool mayContainCode(std::string_view text, Language language) {
    std::vector<std::string> words;
    for (const auto& match : letterRuns().matches(text)) words.push_back(fold(match.text()));
    for (std::size_t i = 0; i < words.size(); ++i) {
        for (const auto& phrase : symbolWords(language)) {
            if (!phrase.strong || i + phrase.words.size() > words.size()) continue;
            if (std::equal(phrase.words.begin(), phrase.words.end(), words.begin() + static_cast<std::ptrdiff_t>(i))) {
                return true;
            }
        }
    }
    return false;
}

std::string withholdingTrailingRun(std::string_view text, Language language) {
    return GrowingText(text, language).withheld();
}

}  // namespace auren::SpokenCode

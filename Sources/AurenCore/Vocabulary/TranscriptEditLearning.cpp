/*
 * Compares a heard text with its edited form to find what the edit teaches. Texts are split into
 * words and reduced to keys, which separates a real change of wording from one of case or
 * punctuation. A change of wording goes to CorrectionList::learn with its surrounding text, while
 * a change of case must first pass the proper-noun test. Choosing a term works on stripped words
 * instead, aligned with the heard ones to see how each was recognised.
 */
#include "AurenCore/Vocabulary/TranscriptEditLearning.hpp"

#include <algorithm>

#include "AurenCore/Language/SpokenWords.hpp"
#include "AurenCore/Text/Characters.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Joined.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenCore/Vocabulary/CorrectionList.hpp"
#include "AurenCore/Vocabulary/WordList.hpp"

namespace auren::TranscriptEditLearning {

namespace {

using Words = std::vector<std::string>;

Words words(std::string_view text) { return Graphemes::splitAtWhitespace(text); }

using Characters::isLetter;
using Characters::isLetterOrNumber;

bool holdsLetter(const std::string& word) {
    const auto characters = Graphemes::split(word);
    return std::any_of(characters.begin(), characters.end(), isLetter);
}

std::size_t uppercaseCount(const std::string& word) {
    const auto characters = Graphemes::split(word);
    return static_cast<std::size_t>(std::count_if(characters.begin(), characters.end(),
                                                  [](const std::string& c) { return Unicode::isUppercaseCharacter(c); }));
}

// The word lower-cased with only its letters, numbers and apostrophes kept.
std::string dictionaryForm(const std::string& word) {
    std::string out;
    for (const auto& character : Graphemes::split(Unicode::lowercased(word))) {
        if (isLetterOrNumber(character) || character == "'") out += character;
    }
    return out;
}

// True when the edit only adds capitals to words the dictionary does not
// know, changing nothing else but punctuation.
bool makesProperNoun(std::string_view from, std::string_view to, const WordTest& isDictionaryWord) {
    const Words heard = words(from);
    const Words meant = words(to);
    if (heard.size() != meant.size()) return false;
    bool changed = false;
    for (std::size_t i = 0; i < heard.size(); ++i) {
        if (Correction::sameText(heard[i], meant[i])) continue;
        changed = true;
        // The pair may differ in case and punctuation but not in letters or numbers. One failing
        // pair rejects the whole edit, even if other words gained capitals.
        if (key(heard[i]) != key(meant[i])) return false;
        // The count must rise, so "Bob" to "bob" fails, and so does "jOhn" to "John", where a
        // capital only moves.
        if (uppercaseCount(heard[i]) >= uppercaseCount(meant[i])) return false;
        if (isDictionaryWord(dictionaryForm(meant[i]))) return false;
    }
    return changed;
}

// The heard words, punctuation included, spelled with the meant capitals.
std::string casing(std::string_view of, std::string_view onto) {
    const Words meant = words(of);
    const Words heard = words(onto);
    // Words are paired by position, so texts with different word counts cannot be merged and the
    // meant text is returned as it is.
    if (meant.size() != heard.size()) return std::string(of);
    Words result;
    for (std::size_t i = 0; i < heard.size(); ++i) {
        Words source;
        for (auto& character : Graphemes::split(meant[i])) {
            if (isLetterOrNumber(character)) source.push_back(std::move(character));
        }
        std::string rebuilt;
        std::size_t next = 0;
        for (const auto& character : Graphemes::split(heard[i])) {
            // Letters come from the meant word and everything else from the heard one: heard
            // "auren," and meant "Auren." give "Auren,".
            rebuilt += (isLetterOrNumber(character) && next < source.size()) ? source[next++] : character;
        }
        // If the two words have different letters, the merge yields a mixture: heard "cat" and
        // meant "cart" rebuild as "car". The comparison catches this and the meant word is used
        // whole.
        const bool sameWord = Unicode::canonicallyEqual(Unicode::lowercased(rebuilt), Unicode::lowercased(heard[i]));
        result.push_back(sameWord ? rebuilt : meant[i]);
    }
    return joined(result, " ");
}

// Per meant word, the heard word a longest common subsequence pairs it with
// (words compared lower-cased); ties pass over the meant word.
std::vector<std::optional<std::string>> aligned(const Words& meant, const Words& heard) {
    const std::size_t n = meant.size(), m = heard.size();
    Words M, H;
    for (const auto& w : meant) M.push_back(Unicode::nfc(Unicode::lowercased(w)));
    for (const auto& w : heard) H.push_back(Unicode::nfc(Unicode::lowercased(w)));
    // L[i][j] is the length of the longest common subsequence of the meant words from i on and the
    // heard words from j on. The extra row and column of zeros stand for an exhausted side, which
    // is why the table is filled from the end backwards.
    std::vector<std::vector<std::size_t>> L(n + 1, std::vector<std::size_t>(m + 1, 0));
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t j = m; j-- > 0;) {
            L[i][j] = M[i] == H[j] ? L[i + 1][j + 1] + 1 : std::max(L[i + 1][j], L[i][j + 1]);
        }
    }
    std::vector<std::optional<std::string>> result(n);
    std::size_t i = 0, j = 0;
    // Walks forward through the table, taking each match as it comes. For meant "a b" and heard "b
    // a", both ways on from the start are worth 1, so "a" is passed over and stays unpaired, and
    // "b" is paired with "b".
    while (i < n && j < m) {
        if (M[i] == H[j]) {
            result[i] = heard[j];
            ++i, ++j;
        } else if (L[i + 1][j] < L[i][j + 1]) {
            ++j;
        } else {
            ++i;
        }
    }
    return result;
}

Words termWords(std::string_view text) {
    Words result;
    for (const auto& word : words(text)) {
        std::string stripped = WordList::termWord(word);
        if (!stripped.empty()) result.push_back(std::move(stripped));
    }
    return result;
}

std::string firstCharacter(const std::string& word) {
    const auto characters = Graphemes::split(Graphemes::prefix(word, 1));
    return characters.empty() ? std::string() : characters.front();
}

}  // namespace

// "Don't stop!" becomes "dont stop", and a lone dash disappears. The final normalisation lets
// composed and decomposed accents compare equal as plain strings.
std::string key(std::string_view text) {
    Words kept;
    for (const auto& word : words(text)) {
        std::string letters;
        for (const auto& character : Graphemes::split(Unicode::lowercased(word))) {
            if (isLetterOrNumber(character)) letters += character;
        }
        if (!letters.empty()) kept.push_back(std::move(letters));
    }
    return Unicode::nfc(joined(kept, " "));
}

bool changesOnlyPunctuationOrCase(std::string_view heard, std::string_view meant) { return key(heard) == key(meant); }

std::vector<Correction> corrections(std::string_view heard, std::string_view meant,
                                    const std::optional<std::string>& before,
                                    const std::optional<std::string>& after,
                                    const std::optional<std::string>& heardBefore,
                                    const std::optional<std::string>& heardAfter, const WordTest& isDictionaryWord) {
    const std::string h = WordList::cleaned(heard).value_or("");
    std::string m = WordList::cleaned(meant).value_or("");
    // A blank side ends here, so pure insertions and deletions teach nothing.
    if (h.empty() || m.empty() || Correction::sameText(h, m)) return {};
    if (key(h) == key(m)) {
        if (!makesProperNoun(h, m, isDictionaryWord)) return {};
        // Puts the new capitals on the heard text, so that a punctuation change made in the same
        // edit does not become part of the correction.
        m = casing(m, h);
    }
    const auto text = [](const std::optional<std::string>& left, const std::string& middle,
                         const std::optional<std::string>& right) {
        Words pieces;
        if (left && !left->empty()) pieces.push_back(*left);
        pieces.push_back(middle);
        if (right) pieces.push_back(*right);
        return joined(pieces, " ");
    };
    // The heard side prefers the neighbours as recognised while the corrected side uses them as
    // shown, so an earlier edit to a neighbour also appears as a difference between the two texts.
    const std::string asHeard = text(heardBefore ? heardBefore : before, h, heardAfter ? heardAfter : after);
    const std::string asCorrected = text(before, m, after);
    std::vector<Correction> result;
    for (auto& rule : CorrectionList::learn(asHeard, asCorrected, isDictionaryWord)) {
        // The learned rules can be narrower than the edit, so each one that changes only case or
        // punctuation has to pass the proper-noun test again.
        if (key(rule.heard) != key(rule.meant) || makesProperNoun(rule.heard, rule.meant, isDictionaryWord))
            result.push_back(std::move(rule));
    }
    return result;
}

std::optional<std::string> term(std::string_view heard, std::string_view meant, const WordTest& isDictionaryWord,
                                const std::function<bool(const std::string&)>& isContentWord) {
    const Words meantWords = termWords(meant);
    if (meantWords.empty() || meantWords.size() > 4) return std::nullopt;
    if (std::none_of(meantWords.begin(), meantWords.end(), holdsLetter)) return std::nullopt;
    // One qualifying word below is enough, and the whole phrase is then returned, not just that
    // word.
    std::string candidate = joined(meantWords, " ");
    if (Graphemes::count(candidate) > 100) return std::nullopt;
    const auto isContent = [&](const std::string& word) {
        return isContentWord ? isContentWord(word) : SpokenWords::isContent(word, std::nullopt);
    };
    const auto pairs = aligned(meantWords, termWords(heard));
    for (std::size_t i = 0; i < meantWords.size(); ++i) {
        const std::string& word = meantWords[i];
        // Besides skipping numbers and symbols, this guarantees at least one character, which
        // begin() + 1 and front() below rely on.
        if (!holdsLetter(word)) continue;
        if (!isDictionaryWord(Unicode::lowercased(word))) return candidate;
        const auto characters = Graphemes::split(word);
        if (std::any_of(characters.begin() + 1, characters.end(),
                        [](const std::string& c) { return Unicode::isUppercaseCharacter(c); }))
            return candidate;
        // A leading capital alone is weak evidence, since it may just start a sentence. It counts
        // when the word was heard in lower case, as "will" edited to "Will", or has no heard
        // partner; "Will" heard as "Will" does not count.
        if (Unicode::isUppercaseCharacter(characters.front()) && isContent(word) &&
            (!pairs[i] || Unicode::isLowercaseCharacter(firstCharacter(*pairs[i]))))
            return candidate;
    }
    return std::nullopt;
}

std::optional<std::string> heardAs(std::string_view heard, std::string_view term) {
    const Words heardWords = termWords(heard);
    if (heardWords.empty() || heardWords.size() > 6) return std::nullopt;
    std::string phrase = joined(heardWords, " ");
    // Heard words that differ from the term only in case or spacing are refused here, because both
    // have the same term key.
    if (!WordList::isHeardAs(phrase, term)) return std::nullopt;
    return phrase;
}

}  // namespace auren::TranscriptEditLearning

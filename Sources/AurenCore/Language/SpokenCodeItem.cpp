/*
 * Turns a region of dictated text into items and judges whether a run of items can be written as a
 * code token. Words are first classified by their punctuation, then strong symbol phrases are
 * matched against them, and last neighbouring spelled letters are merged. The clause and sentence
 * flags set in the first step travel with the items: a clause end keeps phrases and letter runs
 * from reaching across it, and a sentence start lets token undo a capital that is there for prose
 * alone. The tests hasPathSymbols and isCode work on the results, one on items and the other on a
 * finished token.
 */
#include "AurenCore/Language/SpokenCodeItem.hpp"

#include <algorithm>

#include "AurenCore/Language/SpokenWords.hpp"
#include "AurenCore/Text/Characters.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Scalars.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenCore/Text/UnicodeRegex.hpp"

namespace auren::SpokenCode {

namespace {

// Also accepts capitals without full stops, such as "NASA"; capitalLetters rejects those
// afterwards.
const UnicodeRegex& capitals() {
    static const UnicodeRegex regex("(?:\\p{Lu}\\.?)+");
    return regex;
}

// One white-space separated word before it is classified.
struct Raw {
    UTF8Range word;
    UTF8Range core;  // without trailing clause punctuation
    bool endsClause = false;
    bool closesSentence = false;
    bool other = false;
};

std::string_view slice(std::string_view text, UTF8Range range) { return text.substr(range.location.value, range.length); }

// A core that may belong to a token: letters, numbers and code symbols, a
// letter or number first, a letter, number or "." last.
bool canBeCode(std::string_view core) {
    const auto characters = Graphemes::split(core);
    if (characters.empty()) return false;
    if (!Characters::isLetterOrNumber(characters.front())) return false;
    if (!Characters::isLetterOrNumber(characters.back()) && characters.back() != ".") return false;
    return std::all_of(characters.begin(), characters.end(),
                       [](const std::string& c) { return Characters::isLetterOrNumber(c) || isSymbol(c); });
}

// Settles the core and the flags of each word by looking at the word itself, the next word and the
// gap between them.
std::vector<Raw> classify(std::string_view text, UTF8Range region) {
    const auto found = wordsIn(text, region);
    std::vector<Raw> raws;
    for (std::size_t i = 0; i < found.size(); ++i) {
        Raw raw{found[i], found[i]};
        const std::string_view word = slice(text, raw.word);
        bool keptInitialism = false;
        if (isInitialism(word)) {
            const bool lastOfText = i + 1 == found.size() && raw.word.end().value == text.size();
            bool beforeCapitalWord = false;
            if (i + 1 < found.size()) {
                const std::string_view next = slice(text, found[i + 1]);
                beforeCapitalWord = Characters::isUppercase(Graphemes::prefix(next, 1)) && !isSpelledCapital(next);
            }
            // The last full stop of an initialism may also end the sentence. In "J. S. Bach", "J."
            // keeps its full stop because the next word is a spelled capital, while "S." stands
            // before a capitalised word, so its full stop is trimmed and counts as a sentence end.
            // The same happens when the initialism is the very end of the text.
            keptInitialism = !lastOfText && !beforeCapitalWord;
        }
        if (!keptInitialism) {
            std::size_t end = raw.word.end().value;
            // Removes marks one at a time from the end, so "wait?!" leaves "wait". closesSentence
            // stays set once a sentence mark has been seen, even if a comma was trimmed before it,
            // as in "ok?,".
            while (end > raw.word.location.value) {
                const auto mark = Scalars::before(text, end);
                if (!isClauseMark(mark.value)) break;
                raw.endsClause = true;
                raw.closesSentence = raw.closesSentence || isSentenceMark(mark.value);
                end -= mark.length;
            }
            raw.core = UTF8Range{raw.word.location, end - raw.word.location.value};
        }
        if (i + 1 < found.size()) {
            const std::size_t gapStart = raw.word.end().value;
            // A line break in the gap ends the clause even without punctuation.
            if (Scalars::any(text.substr(gapStart, found[i + 1].location.value - gapStart), Unicode::isNewline)) {
                raw.endsClause = true;
            }
        }
        // Has to come after trimming, because a comma left on the core would turn a plain word
        // into an `other` item.
        raw.other = !canBeCode(slice(text, raw.core));
        raws.push_back(raw);
    }
    return raws;
}

// Whether the region's first item starts a sentence: the text starts there,
// or only white space stands between a sentence mark and it.
bool startsSentence(std::string_view text, UTF8Range region) {
    std::size_t i = region.location.value;
    while (i > 0) {
        const auto before = Scalars::before(text, i);
        if (!Unicode::isWhitespaceOrNewline(before.value)) return isSentenceMark(before.value);
        i -= before.length;
    }
    return true;
}

// The letters a word spells in the capital form ("A", "B.", "A.B.C."), lower
// case; nothing for other words ("AB", "NASA").
std::optional<std::string> capitalLetters(std::string_view word) {
    if (!capitals().matchesEntirely(word)) return std::nullopt;
    std::string letters;
    std::size_t count = 0;
    for (const auto& character : Graphemes::split(word)) {
        if (character == ".") continue;
        letters += Unicode::lowercased(character);
        ++count;
    }
    // Several capitals without any full stop are a word, not spelled letters: "AB" gives nothing,
    // while "A.B" gives "ab" and "A" gives "a".
    if (count != 1 && word.find('.') == std::string_view::npos) return std::nullopt;
    return letters;
}

}  // namespace

bool isClauseMark(char32_t c) {
    return c == U',' || c == U';' || c == U':' || c == U'!' || c == U'?' || c == U'.' || c == U'\u2026';
}

// Each of these is also a clause mark, which classify relies on: it tests for sentence marks just
// among the clause marks it trims.
bool isSentenceMark(char32_t c) { return c == U'.' || c == U'!' || c == U'?' || c == U'\u2026'; }

bool isInitialism(std::string_view word) {
    static const UnicodeRegex regex("(?:\\p{Lu}\\.)+");
    return regex.matchesEntirely(word);
}

// "A." passes both this test and isInitialism; "A" passes this one alone, and "A.B." the other
// alone.
bool isSpelledCapital(std::string_view word) {
    static const UnicodeRegex regex("\\p{Lu}\\.?");
    return regex.matchesEntirely(word);
}

// The ranges are byte offsets from the start of the text, not of the region, so callers can slice
// the text with them directly.
std::vector<UTF8Range> wordsIn(std::string_view text, UTF8Range region) {
    std::vector<UTF8Range> result;
    const std::size_t end = region.end().value;
    std::size_t i = region.location.value;
    while (i < end) {
        const auto scalar = Scalars::at(text, i);
        if (Unicode::isWhitespaceOrNewline(scalar.value)) {
            i += scalar.length;
            continue;
        }
        const std::size_t start = i;
        while (i < end && !Unicode::isWhitespaceOrNewline(Scalars::at(text, i).value)) i += Scalars::at(text, i).length;
        result.push_back(UTF8Range{UTF8Offset{start}, i - start});
    }
    return result;
}

// Compared with the joined text of neighbouring symbol items, so "~", "/" and "." said one after
// another are looked up as "~/.". "@" is in neither set, so a run of items with an "@" symbol does
// not have the shape of a path.
const WordSet& leadingSymbols() {
    static const WordSet set{"/", "\\", ".", "./", "../", "~", "~/", "~/.", "-", "--", "/."};
    return set;
}

const WordSet& innerSymbols() {
    static const WordSet set{"/", "\\", ".", "-", "_", "--", "/.", "/..", "__"};
    return set;
}

// Walks the classified words from left to right. At each word it emits an `other` item, the first
// strong phrase that fits, or the word itself, then moves on by the number of words covered.
std::vector<Item> items(std::string_view text, UTF8Range region, Language language) {
    const auto raws = classify(text, region);
    std::vector<SymbolWord> phrases;
    for (const auto& entry : symbolWords(language)) {
        if (entry.strong) phrases.push_back(entry);
    }
    std::vector<Item> result;
    bool sentence = startsSentence(text, region);
    for (std::size_t r = 0; r < raws.size();) {
        const Raw& raw = raws[r];
        std::size_t covered = 1;
        if (raw.other) {
            result.push_back({Item::Kind::other, {}, raw.core, true, sentence});
        } else {
            // Points into the local phrases vector, which does not change while the loop runs. The
            // first fitting phrase wins, so where one phrase begins with another, the order of
            // symbolWords decides between them.
            const SymbolWord* said = nullptr;
            for (const auto& phrase : phrases) {
                const std::size_t n = phrase.words.size();
                if (r + n > raws.size() || raws[r + n - 1].other) continue;
                bool fits = true;
                for (std::size_t k = 0; k < n && fits; ++k) {
                    const Raw& word = raws[r + k];
                    // A phrase may end a clause but not contain a clause end: "dash, dash" does
                    // not fit a phrase of two words.
                    if (k + 1 < n && (word.endsClause || word.other)) fits = false;
                    else fits = fold(slice(text, word.core)) == phrase.words[k];
                }
                if (fits) {
                    said = &phrase;
                    break;
                }
            }
            if (said != nullptr) {
                covered = said->words.size();
                const Raw& last = raws[r + covered - 1];
                result.push_back({Item::Kind::symbol, said->symbols,
                                  UTF8Range{raw.core.location, last.core.end().value - raw.core.location.value},
                                  last.endsClause, sentence});
            } else {
                result.push_back({Item::Kind::word, std::string(slice(text, raw.core)), raw.core, raw.endsClause,
                                  sentence});
            }
        }
        // The next item starts a sentence when the last word covered by this one closed the
        // previous sentence.
        sentence = raws[r + covered - 1].closesSentence;
        r += covered;
    }
    // Merging runs after the phrases are matched, so a word already taken by a symbol phrase can
    // no longer be read as a letter.
    return mergingLetters(result, text, language);
}

std::vector<Item> mergingLetters(const std::vector<Item>& items, std::string_view, Language language) {
    // With French only, letterName reads no letter names: only capitals count.
    std::vector<Item> result;
    // From each item g, h runs ahead over items that spell letters. If they do not qualify, item g
    // alone is copied and g rises by one, so the loop moves on even when h never left g.
    for (std::size_t g = 0; g < items.size();) {
        std::string letters;
        std::size_t names = 0;
        std::size_t h = g;
        while (h < items.size() && items[h].kind == Item::Kind::word) {
            const std::string& word = items[h].value;
            if (auto spelled = capitalLetters(word)) {
                letters += *spelled;
            } else if (const auto name = letterName(fold(word), language); name && !name->common) {
                letters += name->letter;
                ++names;
            } else {
                break;
            }
            ++h;
            // The letter that ends the clause still belongs to the run; the one after it starts a
            // new run.
            if (items[h - 1].endsClause) break;
        }
        const std::size_t length = h - g;
        // Two or more items always merge. A single one merges only in capital form, and not for
        // "I" or "A", which are also words: "B" becomes the letters "b", while a lone "jay" stays
        // a word.
        if (length >= 2 || (length == 1 && names == 0 && letters != "i" && letters != "a")) {
            result.push_back({Item::Kind::letters, letters,
                              UTF8Range{items[g].range.location,
                                        items[h - 1].range.end().value - items[g].range.location.value},
                              items[h - 1].endsClause, items[g].startsSentence});
            g = h;
        } else {
            result.push_back(items[g]);
            ++g;
        }
    }
    return result;
}

// Joins the item values without spaces. The first item that cannot be written as code makes the
// whole result nothing, not a shorter token.
std::optional<std::string> token(std::span<const Item> items, std::string_view, Language language,
                                 const std::unordered_map<std::string, std::string>& digitWords) {
    // Spelled letters follow a word in capitals ("HTTP", "JSON") when there is one.
    const bool capitalsMode = std::any_of(items.begin(), items.end(), [](const Item& item) {
        if (item.kind != Item::Kind::word) return false;
        std::size_t letters = 0;
        for (const auto& character : Graphemes::split(item.value)) {
            if (!Characters::isLetter(character)) continue;
            if (!Characters::isUppercase(character)) return false;
            ++letters;
        }
        return letters >= 2;
    });
    std::string result;
    for (const auto& item : items) {
        switch (item.kind) {
            case Item::Kind::other: return std::nullopt;
            case Item::Kind::letters: result += capitalsMode ? Unicode::uppercased(item.value) : item.value; break;
            case Item::Kind::symbol: result += item.value; break;
            case Item::Kind::word: {
                const std::string folded = fold(item.value);
                // Looked up before the number test below, so a mapped word becomes digits instead
                // of being refused.
                if (const auto digit = digitWords.find(folded); digit != digitWords.end()) {
                    result += digit->second;
                    break;
                }
                const auto characters = Graphemes::split(item.value);
                const bool holdsNumber = std::any_of(characters.begin(), characters.end(),
                                                     [](const std::string& c) { return Characters::isNumber(c); });
                // A word already written with a digit, such as "v2", passes; the refusal is for
                // numbers given as words.
                if (!holdsNumber && SpokenWords::meaning(folded, language).number) return std::nullopt;
                // Only the pattern of one capital followed by lower case is undone at a sentence
                // start: "Config" becomes "config", while "README" and "GitHub" keep their form.
                // The empty test comes first because begin() + 1 needs at least one character.
                const bool capitalised = !characters.empty() && Characters::isUppercase(characters.front()) &&
                                         std::all_of(characters.begin() + 1, characters.end(),
                                                     [](const std::string& c) { return Characters::isLowercase(c); });
                result += item.startsSentence && capitalised ? Unicode::lowercased(item.value) : item.value;
                break;
            }
        }
    }
    return result;
}

// Joins each run of symbol items before looking it up. For "~", "/", "src", "/", "main" the runs
// are "~/" at the start and "/" inside, so the result is true. Items without any symbol, or no
// items at all, also give true.
bool hasPathSymbols(std::span<const Item> items) {
    for (std::size_t i = 0; i < items.size();) {
        if (items[i].kind != Item::Kind::symbol) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        std::string run;
        while (i < items.size() && items[i].kind == Item::Kind::symbol) run += items[i++].value;
        if (i == items.size()) return false;  // a path does not end in a symbol
        if (!(start == 0 ? leadingSymbols() : innerSymbols()).contains(run)) return false;
    }
    return true;
}

// Each test rules out one kind of prose. "3.5" has no letter, and "and/or" is refused when both of
// its words are function words.
bool isCode(std::string_view token, Language language) {
    const auto parts = elements(token);
    if (!parts) return false;
    const auto isSymbolElement = [](const Element& e) { return e.kind == Element::Kind::symbol; };
    if (std::none_of(parts->begin(), parts->end(), isSymbolElement)) return false;
    const auto characters = Graphemes::split(token);
    if (std::none_of(characters.begin(), characters.end(), [](const std::string& c) { return Characters::isLetter(c); })) {
        return false;
    }
    const auto& function = functionWords(language);
    if (std::none_of(parts->begin(), parts->end(), [&](const Element& e) {
            return e.kind == Element::Kind::part && !function.contains(fold(e.value));
        })) {
        return false;
    }
    const auto isAt = [](const Element& e) { return e.kind == Element::Kind::symbol && e.value == "@"; };
    // front() is valid here because the symbol test above has already returned false for an empty
    // list.
    if (isAt(parts->front())) return false;
    for (std::size_t i = 1; i < parts->size(); ++i) {
        if (!isAt((*parts)[i])) continue;
        // Starting at 1 makes the element before it exist, and the size is checked before the one
        // after it is read. "name@host" passes, while an "@" at the end or next to another symbol
        // does not.
        const bool between = (*parts)[i - 1].kind == Element::Kind::part && i + 1 < parts->size() &&
                             (*parts)[i + 1].kind == Element::Kind::part;
        if (!between) return false;
    }
    return true;
}

}  // namespace auren::SpokenCode

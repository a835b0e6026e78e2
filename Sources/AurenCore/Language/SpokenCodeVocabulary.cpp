/*
 * Turns spoken words into code symbols, letters and digits through constant look-up tables, and
 * turns code tokens back into spoken English. Symbol phrases are split into words when their table
 * is built. One accessor hands out copies sorted by word count, while the token speller searches
 * the unsorted English table, so the order of entries matters in both. A token is first cut into
 * symbols and lower-cased runs, and the speller works on that result. The function-word sets merge
 * the stop words of SpokenWords with a short list kept here and are folded, so a word looked up in
 * them must be folded too.
 */
#include "AurenCore/Language/SpokenCodeVocabulary.hpp"

#include <algorithm>
#include <initializer_list>
#include <tuple>

#include "AurenCore/Language/SpokenWords.hpp"
#include "AurenCore/Text/Characters.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/UTF8.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren::SpokenCode {

namespace {

// Entries written as "forward slash" -> "/".
std::vector<SymbolWord> table(std::initializer_list<std::tuple<const char*, const char*, bool>> entries) {
    std::vector<SymbolWord> result;
    for (const auto& [words, symbols, strong] : entries) {
        SymbolWord entry{{}, symbols, strong};
        std::string_view rest = words;
        while (!rest.empty()) {
            // Without another space, find gives npos, which min cuts to the length left, so the
            // last word runs to the end. For "forward slash" the value is 7, then 5.
            const auto space = std::min(rest.find(' '), rest.size());
            entry.words.emplace_back(rest.substr(0, space));
            // Steps over the word and its space. The last word has no space after it, and
            // remove_prefix beyond the end is undefined, hence the min. Words must be parted by
            // exactly one space, as two in a row would add an empty word.
            rest.remove_prefix(std::min(space + 1, rest.size()));
        }
        result.push_back(std::move(entry));
    }
    return result;
}

// Puts longer phrases first, so a reader that takes the first match gets "tiret bas" (_) before
// "tiret" (-). The stable sort keeps table order among phrases of equal length. It sorts a copy,
// because verbalize relies on the order of the English table itself.
std::vector<SymbolWord> sortedByWordCount(std::vector<SymbolWord> words) {
    std::stable_sort(words.begin(), words.end(),
                     [](const SymbolWord& a, const SymbolWord& b) { return a.words.size() > b.words.size(); });
    return words;
}

// Folding can merge entries: "ou" and "où" both become "ou". ASCII words are only lower-cased, so
// "don't" keeps its apostrophe here.
WordSet foldedUnion(const SpokenWords::WordSet& stopWords) {
    WordSet result;
    for (const auto& word : stopWords) result.insert(fold(word));
    for (const auto& word : shortFunctionWords()) result.insert(fold(word));
    return result;
}

}  // namespace

std::string fold(std::string_view word) {
    // ASCII text has no diacritics to remove, so lower-casing alone is enough.
    if (UTF8::isASCII(word)) return Unicode::lowercased(word);
    return Unicode::lowercased(Unicode::folded(word));
}

// Each character here needs a one-character entry in englishWords(), because verbalize uses the
// entry it finds without testing for a miss.
const WordSet& symbols() {
    static const WordSet set{"/", "\\", ".", "-", "_", "~", ":", "@", "*", "=", "+", "#", "$", "|"};
    return set;
}

bool isSymbol(std::string_view character) { return symbols().contains(std::string(character)); }

// The first entry for a symbol is the one verbalize speaks: "slash" rather than "forward slash",
// "dot" rather than "period". Moving entries changes that output.
const std::vector<SymbolWord>& englishWords() {
    static const std::vector<SymbolWord> words = table({
        {"slash", "/", true},         {"forward slash", "/", true}, {"backslash", "\\", true},
        {"back slash", "\\", true},   {"dot", ".", true},           {"period", ".", false},
        {"dash", "-", true},          {"hyphen", "-", true},        {"minus", "-", false},
        {"double dash", "--", true},  {"double hyphen", "--", true}, {"underscore", "_", true},
        {"under score", "_", true},   {"tilde", "~", true},         {"colon", ":", false},
        {"at", "@", false},           {"star", "*", false},         {"asterisk", "*", false},
        {"equals", "=", false},       {"equal", "=", false},        {"plus", "+", false},
        {"hash", "#", false},         {"pound", "#", false},        {"hashtag", "#", false},
        {"dollar", "$", false},       {"pipe", "|", false},
    });
    return words;
}

// Words are typed without accents ("etoile", "diese") because table() stores them as written and
// does not fold them. An accented entry would not match folded speech.
const std::vector<SymbolWord>& frenchWords() {
    static const std::vector<SymbolWord> words = table({
        {"slash", "/", true},        {"barre oblique", "/", true}, {"antislash", "\\", true},
        {"barre oblique inversee", "\\", true},                    {"point", ".", false},
        {"tiret", "-", true},        {"moins", "-", false},        {"double tiret", "--", true},
        {"tiret bas", "_", true},    {"underscore", "_", true},    {"tilde", "~", true},
        {"deux points", ":", false}, {"arobase", "@", false},      {"arobas", "@", false},
        {"etoile", "*", false},      {"asterisque", "*", false},   {"egal", "=", false},
        {"egale", "=", false},       {"plus", "+", false},         {"diese", "#", false},
        {"dollar", "$", false},      {"pipe", "|", false},         {"barre verticale", "|", false},
    });
    return words;
}

const std::vector<SymbolWord>& symbolWords(Language language) {
    static const std::vector<SymbolWord> english = sortedByWordCount(englishWords());
    static const std::vector<SymbolWord> french = sortedByWordCount(frenchWords());
    // Words shared by both languages, such as "slash" and "plus", stay in the list twice, with the
    // same symbol and the same strength, so it does not matter which one is met first.
    static const std::vector<SymbolWord> both = [] {
        std::vector<SymbolWord> joined = englishWords();
        joined.insert(joined.end(), frenchWords().begin(), frenchWords().end());
        return sortedByWordCount(std::move(joined));
    }();
    switch (SpokenWords::selection(language)) {
        case SpokenWords::Languages::english: return english;
        case SpokenWords::Languages::french: return french;
        case SpokenWords::Languages::both: break;
    }
    return both;
}

// The common flag is about everyday English only: "en" is not marked, though it is also in
// shortFunctionWords() as a French word.
const std::unordered_map<std::string, LetterName>& letterNames() {
    static const std::unordered_map<std::string, LetterName> names{
        {"bee", {"b", true}},     {"be", {"b", true}},     {"cee", {"c", false}},  {"see", {"c", true}},
        {"sea", {"c", true}},     {"dee", {"d", false}},   {"ef", {"f", false}},   {"eff", {"f", false}},
        {"gee", {"g", false}},    {"aitch", {"h", false}}, {"aych", {"h", false}}, {"aytch", {"h", false}},
        {"haitch", {"h", false}}, {"eye", {"i", true}},    {"jay", {"j", false}},  {"kay", {"k", false}},
        {"el", {"l", false}},     {"ell", {"l", false}},   {"em", {"m", false}},   {"en", {"n", false}},
        {"oh", {"o", true}},      {"pee", {"p", false}},   {"pea", {"p", true}},   {"cue", {"q", false}},
        {"queue", {"q", true}},   {"ar", {"r", false}},    {"are", {"r", true}},   {"es", {"s", false}},
        {"ess", {"s", false}},    {"tee", {"t", false}},   {"tea", {"t", true}},   {"you", {"u", true}},
        {"vee", {"v", false}},    {"ex", {"x", false}},    {"why", {"y", true}},   {"wye", {"y", false}},
        {"zed", {"z", false}},    {"zee", {"z", false}},
    };
    return names;
}

std::optional<LetterName> letterName(std::string_view word, Language language) {
    // Only a French tag turns the names off. With no tag, or one such as "de", the selection is
    // both and "jay" still gives "j".
    if (SpokenWords::selection(language) == SpokenWords::Languages::french) return std::nullopt;
    const auto found = letterNames().find(std::string(word));
    if (found == letterNames().end()) return std::nullopt;
    return found->second;
}

// "six" is spelled alike in both languages, so its single entry serves both.
const std::unordered_map<std::string, std::string>& digitWords() {
    static const std::unordered_map<std::string, std::string> words{
        {"zero", "0"}, {"one", "1"},  {"two", "2"},   {"three", "3"},  {"four", "4"},
        {"five", "5"}, {"six", "6"},  {"seven", "7"}, {"eight", "8"},  {"nine", "9"},
        {"un", "1"},   {"une", "1"},  {"deux", "2"},  {"trois", "3"},  {"quatre", "4"},
        {"cinq", "5"}, {"sept", "7"}, {"huit", "8"},  {"neuf", "9"},
    };
    return words;
}

// Supplies the one- and two-letter words, many of which the stop-word tables of SpokenWords leave
// out. They are not folded here: "à" becomes "a" only in the merged sets.
const WordSet& shortFunctionWords() {
    static const WordSet words{"a",  "an", "i",  "in", "on", "to", "of", "is", "it", "at", "as",
                               "or", "if", "so", "be", "by", "he", "me", "we", "my", "up", "do",
                               "us", "le", "la", "de", "du", "un", "et", "en", "au", "il", "je",
                               "tu", "ce", "se", "\u00e0", "y", "ou", "ne", "ni", "sa", "si"};
    return words;
}

// Since the short list mixes both languages, this set also holds French words such as "le" and
// "du", and the French set holds "to" and "of".
const WordSet& englishFunctionWords() {
    static const WordSet words = foldedUnion(SpokenWords::englishStopWords());
    return words;
}

const WordSet& frenchFunctionWords() {
    static const WordSet words = foldedUnion(SpokenWords::frenchStopWords());
    return words;
}

const WordSet& allFunctionWords() {
    static const WordSet words = [] {
        WordSet joined = englishFunctionWords();
        joined.insert(frenchFunctionWords().begin(), frenchFunctionWords().end());
        return joined;
    }();
    return words;
}

const WordSet& functionWords(Language language) {
    switch (SpokenWords::selection(language)) {
        case SpokenWords::Languages::english: return englishFunctionWords();
        case SpokenWords::Languages::french: return frenchFunctionWords();
        case SpokenWords::Languages::both: break;
    }
    return allFunctionWords();
}

// Collects letters and numbers in a run and closes it at each symbol. An empty token gives an
// empty list, not nullopt.
std::optional<std::vector<Element>> elements(std::string_view token) {
    std::vector<Element> result;
    std::string run;
    const auto closeRun = [&] {
        // The empty test keeps blank parts out when symbols touch or start the token: ".env" gives
        // "." and "env", and "//" gives two symbols.
        if (!run.empty()) result.push_back({Element::Kind::part, Unicode::lowercased(run)});
        run.clear();
    };
    for (const auto& character : Graphemes::split(token)) {
        if (Characters::isLetterOrNumber(character)) {
            run += character;
        } else if (isSymbol(character)) {
            // The run must be closed before the symbol is added, or the symbol would come ahead of
            // the text it follows.
            closeRun();
            result.push_back({Element::Kind::symbol, character});
        } else {
            // One foreign character rejects the whole token, including the elements already
            // collected.
            return std::nullopt;
        }
    }
    // A run at the end has no symbol after it to close it; without this call "main.swift" would
    // lose "swift".
    closeRun();
    return result;
}

// Case is lost in the parts, so "README.md" gives "readme dot md". Each symbol is spoken on its
// own: "--" becomes "dash dash", as elements never joins two symbols.
std::string verbalize(std::string_view token, bool spelling) {
    const auto parts = elements(token);
    if (!parts) return std::string(token);
    const auto append = [](std::string& to, std::string_view word) {
        if (!to.empty()) to += ' ';
        to += word;
    };
    std::string result;
    for (const auto& element : *parts) {
        if (element.kind == Element::Kind::symbol) {
            // A match exists for each character that isSymbol accepts, so the result can be
            // dereferenced. The search runs in table order, which picks the first name listed.
            const auto entry = std::find_if(englishWords().begin(), englishWords().end(),
                                            [&](const SymbolWord& word) { return word.symbols == element.value; });
            for (const auto& word : entry->words) append(result, word);
        } else if (spelling) {
            for (const auto& character : Graphemes::split(element.value)) append(result, Unicode::uppercased(character));
        } else {
            append(result, element.value);
        }
    }
    return result;
}

}  // namespace auren::SpokenCode

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The vocabulary that links spoken words to the characters of code, in
// English and French: the code symbols, the symbol words ("slash", "tiret
// bas"), letter names ("jay"), digit words and function words. Tables are
// built once, on first use, and never change; every function is pure.
//
// A language tag is reduced to its leading letters, lower-cased: "en" selects
// English, "fr" French, anything else (or none) both, English first.
namespace auren::SpokenCode {

using Language = std::optional<std::string_view>;
using WordSet = std::unordered_set<std::string>;

// The 14 code symbol characters, / \ . - _ ~ : @ * = + # $ |: only these may
// stand between the letter and number runs of a token the matcher handles.
const WordSet& symbols();
bool isSymbol(std::string_view character);

// One spoken symbol word or phrase: its words (folded: lower case, no
// accents), the code text they say (one character or "--"), and whether it
// is unambiguous evidence of dictated code ("dot") or also common in ordinary
// speech ("period", "colon", "plus").
struct SymbolWord {
    std::vector<std::string> words;
    std::string symbols;
    bool strong = false;

    bool operator==(const SymbolWord&) const = default;
};

const std::vector<SymbolWord>& englishWords();  // 26 entries, in table order
const std::vector<SymbolWord>& frenchWords();   // 23 entries

// The selected table (both: English then French), stable-sorted by the
// number of words, most first.
const std::vector<SymbolWord>& symbolWords(Language language);

// An English letter name, with whether it is also an everyday word ("see",
// "you", "why").
struct LetterName {
    std::string letter;
    bool common = false;

    bool operator==(const LetterName&) const = default;
};
const std::unordered_map<std::string, LetterName>& letterNames();  // 38 names

// The letter a name says (exact look-up of a lower-case word); nothing when
// the language selects French only.
std::optional<LetterName> letterName(std::string_view word, Language language);

// Digit words of both languages -> the digit ("zero" "0", "deux" "2", ...).
const std::unordered_map<std::string, std::string>& digitWords();  // 19 entries

const WordSet& shortFunctionWords();  // 43 short English and French words
// The stop words of the language with the short function words, folded.
const WordSet& englishFunctionWords();
const WordSet& frenchFunctionWords();
const WordSet& allFunctionWords();
const WordSet& functionWords(Language language);

// Case- and diacritic-insensitive folding without a locale, then lower-casing:
// "Étoile" -> "etoile".
std::string fold(std::string_view word);

// One element of a code token: a symbol character, or a lower-cased run of
// letters and numbers.
struct Element {
    enum class Kind { symbol, part };
    Kind kind = Kind::part;
    std::string value;

    bool operator==(const Element&) const = default;
};

// "src/main.swift" -> part "src", symbol "/", part "main", symbol ".", part
// "swift"; nothing when the token holds a character that is neither a letter,
// a number nor a code symbol ("my file").
std::optional<std::vector<Element>> elements(std::string_view token);

// The token as English words: "src/main.swift" -> "src slash main dot swift";
// with `spelling`, every part spelled in capitals ("S R C slash ..."). A token
// without elements comes back unchanged.
std::string verbalize(std::string_view token, bool spelling);

}  // namespace auren::SpokenCode

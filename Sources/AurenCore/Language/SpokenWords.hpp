#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Word knowledge for English and French: the small closed word classes that
// the spoken-language rules and the model repairs must not treat like
// ordinary vocabulary (stop words, negations, quantities, modals, auxiliaries,
// units, personal forms, number words), and the normal forms of a word.
//
// Everything here is pure and may run on any thread. The tables are built
// once, on first use (thread-safe), and never change. Their words are lower
// case with the straight apostrophe and precomposed accents (the one
// exception is the English person key "I"). Look-ups compare as canonical
// equivalents: a decomposed "é" finds the precomposed one. Apart from
// `isContent` and the number look-up of `meaning`, words are looked up as
// passed, so callers pass the `spelling` form.
namespace auren::SpokenWords {

// ---- Language selection ------------------------------------------------------

// Which language's rules apply. A tag ("en-US", "fr_CA") is reduced to its
// leading run of letters, lower-cased: "en" selects English only, "fr" French
// only; no tag, an empty one or any other language selects both.
enum class Languages { english, french, both };
Languages selection(std::optional<std::string_view> language);
inline bool includesEnglish(Languages l) { return l != Languages::french; }
inline bool includesFrench(Languages l) { return l != Languages::english; }

// ---- Normal forms ------------------------------------------------------------

// The word lower-cased, each right single quotation mark (U+2019) made a
// straight apostrophe; accents and punctuation stay. "It’s" gives "it's".
std::string spelling(std::string_view word);

// The text with each right single quotation mark (U+2019) made a straight
// apostrophe, nothing else changed.
std::string straightenedApostrophes(std::string_view text);

// The word with case and diacritics folded (no locale), lower-cased, and only
// its letters (Alphabetic) and number characters (any numeric type) kept.
// "It’s" gives "its", "Rendez-vous" "rendezvous", "Été" "ete", "!?" "".
std::string letters(std::string_view word);

// ---- Tables ------------------------------------------------------------------

using WordSet = std::unordered_set<std::string>;
using WordMap = std::unordered_map<std::string, std::string>;

const WordSet& englishStopWords();    // 168 words
const WordSet& frenchStopWords();     // 104 words
const WordSet& allStopWords();        // their union, 272 words
const WordSet& englishNegations();    // 31 words
const WordSet& frenchNegations();     // 12 words
const WordSet& englishQuantities();   // 63 quantity, frequency and degree words
const WordSet& frenchQuantities();    // 33 words
const WordSet& englishModals();       // 10 modal verbs
const WordSet& englishAuxiliaries();  // 13 auxiliary forms
const WordSet& units();               // 39 unit abbreviations, both languages

const WordMap& frenchModals();    // modal form -> infinitive, 22 entries
const WordMap& englishNumbers();  // number word -> decimal digits, 32 entries
const WordMap& frenchNumbers();   // 31 entries; none for "un", "une" or compounds
const WordMap& englishPersons();  // personal form -> person key (I, we, you, he, she, it, they)
const WordMap& frenchPersons();   // -> je, tu, il, ils, elle, elles, lui, nous, vous, eux

// The prefixes `changesPolarity` tries, in order.
const std::vector<std::string>& negatingPrefixes();  // un, in, im, il, ir, dis, non, mis, anti, dé, dés, mé
const std::vector<std::string>& neutralPrefixes();   // en, em, ex, re

// True when `table` holds `word`, compared as canonical equivalents.
bool contains(const WordSet& table, std::string_view word);
// The value of `word` in `table`, compared as canonical equivalents.
std::optional<std::string> lookUp(const WordMap& table, std::string_view word);

// ---- Word classes ------------------------------------------------------------

// What a word contributes that a substitution must keep: its class keys
// (empty for an ordinary word), the person key of a personal form, and the
// decimal value of a number word (or the word itself when it holds a number
// character).
struct Meaning {
    std::vector<std::string> kinds;
    std::optional<std::string> person;
    std::optional<std::string> number;

    bool operator==(const Meaning&) const = default;
};

// The stop words of the selected language or languages.
const WordSet& stopWords(std::optional<std::string_view> language);

// True for a content word: at least three letters or number characters in
// its letters form, and its spelling form not a stop word of the language.
bool isContent(std::string_view word, std::optional<std::string_view> language = std::nullopt);

// The auxiliary inside a negative contraction: "cannot" -> "can", "won't"
// and "wont" -> "will", "don't" -> "do", "ain't" -> "ai"; nothing for any
// other word or an empty stem ("n't").
std::optional<std::string> negativeAuxiliary(std::string_view word);

// The word's class keys: ["not", auxiliary] for a negative contraction,
// ["not"] for a negation, ["will"] / ["would"] for 'll / 'd, the word itself
// for a quantity, modal, auxiliary or unit, the infinitive of a French modal;
// empty otherwise. English rules run only when English is selected, French
// rules only when French is.
std::vector<std::string> meaningKinds(std::string_view word, std::optional<std::string_view> language = std::nullopt);

// The French person key of a word, also through an elision: "j'ai" -> "je",
// "t'as" -> "tu", "qu'il" -> "il", "d'elles" -> "elles".
std::optional<std::string> frenchPerson(std::string_view word);

Meaning meaning(std::string_view word, std::optional<std::string_view> language = std::nullopt);

// True when one word is the other with a negating prefix ("unable"/"able",
// "unable"/"enable", "dislike"/"like"), in either order. Words are compared
// exactly, so pass them lower-cased.
bool changesPolarity(std::string_view a, std::string_view b, std::optional<std::string_view> language = std::nullopt);

}  // namespace auren::SpokenWords

/*
 * Classifies English and French words by looking them up in constant tables, and supplies the
 * normal forms that the look-ups need. A language tag is first reduced to a selection of English,
 * French or both, which decides the tables and rules that apply. The tables are stored in composed
 * form, and the look-up helpers compose a non-ASCII word before searching, so both sides agree.
 * The word classes are then layered: contractions and elisions are taken apart, their pieces
 * looked up, and class keys, person and number gathered into one result. Where both languages
 * apply, English is tried first for person and number.
 */
#include "AurenCore/Language/SpokenWords.hpp"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "AurenCore/Dictation/DictationLanguage.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/UTF8.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren::SpokenWords {

namespace {

// Tables are written precomposed; composing again keeps them so whatever an
// editor did to the source.
WordSet composed(std::initializer_list<const char*> words) {
    WordSet table;
    for (const char* word : words) table.insert(Unicode::nfc(word));
    return table;
}

// Only the keys are composed. Values go in as written, which suffices while they are plain ASCII
// digits and infinitives. If a key appears twice, the first entry stays.
WordMap composed(std::initializer_list<std::pair<const char*, const char*>> entries) {
    WordMap table;
    for (const auto& [key, value] : entries) table.emplace(Unicode::nfc(key), value);
    return table;
}

// Turns a table of person keys with their forms into one entry per form.
WordMap persons(std::initializer_list<std::pair<const char*, std::initializer_list<const char*>>> table) {
    // For example, the row "he" with "he", "him" and "his" becomes three entries that all map to
    // "he". A form listed under two persons would keep the first.
    WordMap result;
    for (const auto& [person, forms] : table) {
        for (const char* form : forms) result.emplace(Unicode::nfc(form), person);
    }
    return result;
}

// One number character anywhere is enough, so "mp3" and "2nd" count. An empty word gives false.
bool holdsNumberCharacter(std::string_view word) {
    for (const auto& character : Graphemes::split(word)) {
        const auto scalar = Unicode::firstScalar(character);
        if (scalar && Unicode::hasNumericType(*scalar)) return true;
    }
    return false;
}

}  // namespace

Languages selection(std::optional<std::string_view> language) {
    if (!language) return Languages::both;
    // The reduced code is compared whole: "en-GB" becomes "en" and selects English, while "eng"
    // matches neither and selects both.
    const std::string code = DictationLanguage::languageCode(*language);
    if (code == "en") return Languages::english;
    if (code == "fr") return Languages::french;
    return Languages::both;
}

std::string straightenedApostrophes(std::string_view text) {
    std::string result;
    // The result never outgrows the input, since three bytes shrink to one and all others are
    // copied.
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // U+2019 takes three bytes in UTF-8, and compare shortens the range near the end of the
        // text, so a cut-off tail simply differs. Copying single bytes otherwise is fine, because
        // the first byte of this sequence cannot occur inside another character. The six bytes of
        // "It’s" become the four of "It's".
        if (text.compare(i, 3, "\u2019") == 0) {
            result.push_back('\'');
            i += 3;
        } else {
            result.push_back(text[i++]);
        }
    }
    return result;
}

// Keeps accents and apostrophes, unlike letters(), because the word tables tell "où" from "ou" and
// hold "we're" with its apostrophe.
std::string spelling(std::string_view word) { return straightenedApostrophes(Unicode::lowercased(word)); }

std::string letters(std::string_view word) {
    std::string result;
    // Short path for ASCII, where A-Z, a-z and 0-9 are the only letters and number characters, so
    // no Unicode look-up is needed. "Don't" gives "dont".
    if (UTF8::isASCII(word)) {
        for (const char c : word) {
            if (c >= 'A' && c <= 'Z') result.push_back(static_cast<char>(c - 'A' + 'a'));
            else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) result.push_back(c);
        }
        return result;
    }
    // Folding comes before the filter, so an accented letter is kept as its base letter. Each
    // character is judged by its first scalar and then kept or dropped whole.
    for (const auto& character : Graphemes::split(Unicode::lowercased(Unicode::folded(word)))) {
        const auto scalar = Unicode::firstScalar(character);
        if (scalar && (Unicode::isAlphabetic(*scalar) || Unicode::hasNumericType(*scalar))) result += character;
    }
    return result;
}

// ---- Tables ------------------------------------------------------------------

const WordSet& englishStopWords() {
    // Contractions are stored with their apostrophe, as isContent looks up the spelling form.
    // Plain words of one or two letters, such as "to", are absent, since isContent rejects them by
    // length first.
    static const WordSet table = composed({
        "about", "above", "after", "again", "against", "all", "also", "and", "any", "are", "aren't", "because",
        "been", "before", "being", "below", "between", "both", "but", "can", "can't", "cannot", "could", "couldn't",
        "did", "didn't", "does", "doesn't", "doing", "don't", "down", "during", "each", "even", "ever", "few",
        "for", "from", "further", "get", "got", "had", "hadn't", "has", "hasn't", "have", "haven't", "having",
        "her", "here", "here's", "hers", "herself", "him", "himself", "his", "how", "i'd", "i'll", "i'm", "i've",
        "into", "isn't", "it's", "its", "itself", "just", "let's", "may", "might", "more", "most", "much", "must",
        "mustn't", "myself", "nor", "not", "now", "off", "once", "one", "only", "other", "our", "ours", "ourselves",
        "out", "over", "own", "same", "she", "she'd", "she'll", "she's", "should", "shouldn't", "some", "such",
        "than", "that", "that's", "the", "their", "theirs", "them", "themselves", "then", "there", "there's",
        "these", "they", "they'd", "they'll", "they're", "they've", "this", "those", "through", "too", "under",
        "until", "very", "was", "wasn't", "we'd", "we'll", "we're", "we've", "were", "weren't", "what", "what's",
        "when", "where", "which", "while", "who", "who's", "whom", "why", "will", "with", "won't", "would",
        "wouldn't", "yes", "yet", "you", "you'd", "you'll", "you're", "you've", "your", "yours", "yourself",
        "yourselves", "okay", "really", "like", "well", "still", "thing", "things", "going", "gonna", "want",
        "wanna"
    });
    return table;
}

const WordSet& frenchStopWords() {
    // Elided forms are listed whole ("j'ai", "qu'il"), because isContent does not split a word at
    // its apostrophe.
    static const WordSet table = composed({
        "au", "aux", "avec", "ce", "ceci", "cela", "celle", "celles", "celui", "ces", "cet", "cette", "ceux",
        "c'est", "chez", "comme", "dans", "des", "donc", "dont", "elle", "elles", "est", "et", "été", "être", "eux",
        "fait", "faut", "ici", "il", "ils", "j'ai", "je", "la", "le", "les", "leur", "leurs", "lui", "mais", "mes",
        "moi", "mon", "même", "nos", "notre", "nous", "n'est", "n'y", "ont", "ou", "où", "par", "pas", "peu",
        "peut", "plus", "pour", "qu'il", "qu'elle", "quand", "que", "quel", "quelle", "quels", "quelles", "qui",
        "quoi", "sans", "ses", "son", "sont", "sous", "sur", "ta", "tes", "toi", "ton", "tous", "tout", "toute",
        "toutes", "très", "trop", "une", "vos", "votre", "vous", "était", "avoir", "avait", "aussi", "alors",
        "encore", "bien", "oui", "non", "voilà", "y'a", "d'un", "d'une", "l'on", "s'il"
    });
    return table;
}

const WordSet& englishNegations() {
    // Forms without an apostrophe do double duty: negativeAuxiliary uses them to tell "dont" from
    // ordinary words that end in "nt", such as "want". Forms with one, such as "don't", need no
    // entry, as their ending gives them away.
    static const WordSet table = composed({
        "not", "no", "never", "nothing", "none", "nobody", "nowhere", "neither", "nor", "cannot", "without", "dont",
        "cant", "wont", "isnt", "arent", "wasnt", "werent", "doesnt", "didnt", "hasnt", "havent", "hadnt",
        "couldnt", "wouldnt", "shouldnt", "mustnt", "neednt", "aint", "shant", "mightnt"
    });
    return table;
}

const WordSet& frenchNegations() {
    static const WordSet table = composed({
        "pas", "jamais", "rien", "personne", "aucun", "aucune", "ni", "sans", "non", "nul", "nulle", "guère"
    });
    return table;
}

const WordSet& englishQuantities() {
    // meaningKinds returns the word itself as the key, so "many" and "much" stay distinct although
    // they share this table.
    static const WordSet table = composed({
        "only", "just", "all", "every", "each", "any", "some", "both", "either", "more", "less", "most", "least",
        "few", "fewer", "fewest", "many", "much", "several", "enough", "lots", "plenty", "half", "whole", "entire",
        "everyone", "everybody", "everything", "anyone", "anybody", "anything", "someone", "somebody", "something",
        "always", "often", "usually", "sometimes", "occasionally", "frequently", "rarely", "seldom", "once",
        "twice", "again", "ever", "almost", "nearly", "barely", "hardly", "scarcely", "mostly", "partly", "fully",
        "completely", "entirely", "totally", "too", "also", "even", "still", "already", "yet"
    });
    return table;
}

const WordSet& frenchQuantities() {
    static const WordSet table = composed({
        "tout", "tous", "toute", "toutes", "seulement", "chaque", "quelques", "quelque", "plusieurs", "plus",
        "moins", "peu", "beaucoup", "trop", "assez", "certains", "certaines", "davantage", "moitié", "entier",
        "entière", "toujours", "souvent", "parfois", "rarement", "quelquefois", "presque", "encore", "déjà",
        "aussi", "même", "tellement", "autant"
    });
    return table;
}

const WordSet& englishModals() {
    // "will" and "would" are also the keys meaningKinds gives for 'll and 'd, so "we'll" and
    // "will" yield the same key.
    static const WordSet table = composed({
        "can", "could", "should", "would", "will", "shall", "may", "might", "must", "ought"
    });
    return table;
}

const WordSet& englishAuxiliaries() {
    // These match what negativeAuxiliary leaves of a contraction: "isn't" gives "not" and "is",
    // with the same "is" that the plain word gives.
    static const WordSet table = composed({
        "do", "does", "did", "is", "am", "are", "was", "were", "be", "been", "has", "have", "had"
    });
    return table;
}

const WordSet& units() {
    // Entries are lower case, so callers must lower-case first, and spellings that differ only in
    // case share one key.
    static const WordSet table = composed({
        "mm", "cm", "km", "kg", "mg", "ml", "lb", "lbs", "oz", "ft", "mi", "mph", "kph", "kmh", "kb", "mb", "gb",
        "tb", "kbps", "mbps", "gbps", "ms", "ns", "sec", "secs", "min", "mins", "hr", "hrs", "hz", "khz", "mhz",
        "ghz", "kw", "kwh", "mw", "mah", "px", "pm"
    });
    return table;
}

const WordSet& allStopWords() {
    static const WordSet table = [] {
        WordSet all = englishStopWords();
        all.insert(frenchStopWords().begin(), frenchStopWords().end());
        return all;
    }();
    return table;
}

const WordMap& frenchModals() {
    // Forms of one verb share its infinitive, so "peux" and "pourrait" both give "pouvoir" and
    // count as the same modal.
    static const WordMap table = composed({
        {"peux", "pouvoir"}, {"peut", "pouvoir"}, {"pouvons", "pouvoir"}, {"pouvez", "pouvoir"},
        {"peuvent", "pouvoir"}, {"pourrais", "pouvoir"}, {"pourrait", "pouvoir"}, {"pourrions", "pouvoir"},
        {"pourriez", "pouvoir"}, {"pourraient", "pouvoir"}, {"dois", "devoir"}, {"doit", "devoir"},
        {"devons", "devoir"}, {"devez", "devoir"}, {"doivent", "devoir"}, {"devrais", "devoir"},
        {"devrait", "devoir"}, {"devrions", "devoir"}, {"devriez", "devoir"}, {"devraient", "devoir"},
        {"faut", "falloir"}, {"faudrait", "falloir"}
    });
    return table;
}

const WordMap& englishNumbers() {
    // Holds single words only. "twenty-one" becomes "twentyone" in its letters form and finds
    // nothing.
    static const WordMap table = composed({
        {"zero", "0"}, {"one", "1"}, {"two", "2"}, {"three", "3"}, {"four", "4"}, {"five", "5"}, {"six", "6"},
        {"seven", "7"}, {"eight", "8"}, {"nine", "9"}, {"ten", "10"}, {"eleven", "11"}, {"twelve", "12"},
        {"thirteen", "13"}, {"fourteen", "14"}, {"fifteen", "15"}, {"sixteen", "16"}, {"seventeen", "17"},
        {"eighteen", "18"}, {"nineteen", "19"}, {"twenty", "20"}, {"thirty", "30"}, {"forty", "40"},
        {"fifty", "50"}, {"sixty", "60"}, {"seventy", "70"}, {"eighty", "80"}, {"ninety", "90"}, {"hundred", "100"},
        {"thousand", "1000"}, {"million", "1000000"}, {"billion", "1000000000"}
    });
    return table;
}

const WordMap& frenchNumbers() {
    // Keys are written without accents because meaning() searches with the letters form: "zéro"
    // arrives as "zero".
    static const WordMap table = composed({
        {"zero", "0"}, {"deux", "2"}, {"trois", "3"}, {"quatre", "4"}, {"cinq", "5"}, {"six", "6"}, {"sept", "7"},
        {"huit", "8"}, {"neuf", "9"}, {"dix", "10"}, {"onze", "11"}, {"douze", "12"}, {"treize", "13"},
        {"quatorze", "14"}, {"quinze", "15"}, {"seize", "16"}, {"vingt", "20"}, {"vingts", "20"}, {"trente", "30"},
        {"quarante", "40"}, {"cinquante", "50"}, {"soixante", "60"}, {"cent", "100"}, {"cents", "100"},
        {"mille", "1000"}, {"million", "1000000"}, {"milliard", "1000000000"}, {"septante", "70"},
        {"huitante", "80"}, {"octante", "80"}, {"nonante", "90"}
    });
    return table;
}

const WordMap& englishPersons() {
    static const WordMap table = persons({
        {"I", {"i", "me", "my", "mine", "myself", "i'm", "i'll", "i'd", "i've"}},
        {"we", {"we", "us", "our", "ours", "ourselves", "we're", "we'll", "we'd", "we've"}},
        {"you", {"you", "your", "yours", "yourself", "yourselves", "you're", "you'll", "you'd", "you've"}},
        {"he", {"he", "him", "his", "himself", "he's", "he'll", "he'd"}},
        {"she", {"she", "her", "hers", "herself", "she's", "she'll", "she'd"}},
        {"it", {"it", "its", "itself", "it's", "it'll", "it'd"}},
        {"they", {"they", "them", "their", "theirs", "themselves", "they're", "they'll", "they'd", "they've"}},
    });
    return table;
}

const WordMap& frenchPersons() {
    // The bare "j", "m" and "t" are what remains before the apostrophe of an elision; frenchPerson
    // depends on them for words such as "j'ai".
    static const WordMap table = persons({
        {"je", {"je", "j", "me", "m", "moi", "mon", "ma", "mes", "mien", "mienne", "miens", "miennes"}},
        {"tu", {"tu", "t", "te", "toi", "ton", "ta", "tes", "tien", "tienne", "tiens", "tiennes"}},
        {"il", {"il"}},
        {"ils", {"ils"}},
        {"elle", {"elle"}},
        {"elles", {"elles"}},
        {"lui", {"lui", "son", "sa", "ses", "sien", "sienne", "siens", "siennes"}},
        {"nous", {"nous", "notre", "nos", "nôtre", "nôtres"}},
        {"vous", {"vous", "votre", "vos", "vôtre", "vôtres"}},
        {"eux", {"eux", "leur", "leurs"}},
    });
    return table;
}

const std::vector<std::string>& negatingPrefixes() {
    // This list does not pass through composed(), so the escapes make sure that é is the single
    // precomposed character.
    static const std::vector<std::string> prefixes{"un",   "in",   "im",   "il",   "ir",          "dis",
                                                   "non",  "mis",  "anti", "d\u00E9", "d\u00E9s", "m\u00E9"};
    return prefixes;
}

const std::vector<std::string>& neutralPrefixes() {
    static const std::vector<std::string> prefixes{"en", "em", "ex", "re"};
    return prefixes;
}

bool contains(const WordSet& table, std::string_view word) {
    // ASCII text is already in composed form, so normalizing can be skipped. Other words are
    // composed to match the stored entries.
    if (UTF8::isASCII(word)) return table.contains(std::string(word));
    return table.contains(Unicode::nfc(word));
}

std::optional<std::string> lookUp(const WordMap& table, std::string_view word) {
    const auto found = table.find(UTF8::isASCII(word) ? std::string(word) : Unicode::nfc(word));
    if (found == table.end()) return std::nullopt;
    return found->second;
}

// ---- Word classes ------------------------------------------------------------

const WordSet& stopWords(std::optional<std::string_view> language) {
    switch (selection(language)) {
        case Languages::english: return englishStopWords();
        case Languages::french: return frenchStopWords();
        case Languages::both: break;
    }
    return allStopWords();
}

bool isContent(std::string_view word, std::optional<std::string_view> language) {
    const std::string spelled = spelling(word);
    if (Graphemes::count(letters(spelled)) < 3) return false;
    return !contains(stopWords(language), spelled);
}

std::optional<std::string> negativeAuxiliary(std::string_view word) {
    // Handled apart because "cannot" ends in neither "n't" nor "nt".
    if (word == "cannot") return "can";
    std::string_view stem;
    // Cuts three bytes: "don't" leaves "do". Only the straight apostrophe matches, so the word
    // must be in its spelling form.
    if (word.ends_with("n't")) {
        stem = word.substr(0, word.size() - 3);
    } else if (word.ends_with("nt") && contains(englishNegations(), word)) {
        stem = word.substr(0, word.size() - 2);
    } else {
        return std::nullopt;
    }
    if (stem.empty()) return std::nullopt;
    // Irregular contractions whose stem is not the auxiliary itself: "can't" leaves "ca", "won't"
    // leaves "wo" and "shan't" leaves "sha".
    if (stem == "ca") return "can";
    if (stem == "wo") return "will";
    if (stem == "sha") return "shall";
    return std::string(stem);
}

// The first rule that matches decides, so the order of the tests is part of the result.
std::vector<std::string> meaningKinds(std::string_view word, std::optional<std::string_view> language) {
    const Languages selected = selection(language);
    const bool english = includesEnglish(selected);
    const bool french = includesFrench(selected);
    if (english) {
        // Must come before the negation table, which also holds "cannot" and "dont"; tested there
        // first, they would give only "not" and lose their auxiliary.
        if (auto auxiliary = negativeAuxiliary(word)) return {"not", std::move(*auxiliary)};
        if (contains(englishNegations(), word)) return {"not"};
    }
    if (french && contains(frenchNegations(), word)) return {"not"};
    if (english) {
        // Judged by the ending alone, without context, so each word in 'd gives "would".
        if (word.ends_with("'ll")) return {"will"};
        if (word.ends_with("'d")) return {"would"};
        if (contains(englishQuantities(), word) || contains(englishModals(), word) ||
            contains(englishAuxiliaries(), word))
            return {std::string(word)};
    }
    if (french && contains(frenchQuantities(), word)) return {std::string(word)};
    // Units are tested for every selection, as the table serves both languages.
    if (contains(units(), word)) return {std::string(word)};
    if (french) {
        if (auto infinitive = lookUp(frenchModals(), word)) return {std::move(*infinitive)};
    }
    return {};
}

std::optional<std::string> frenchPerson(std::string_view word) {
    // The whole word is tried first, so only words missing from the table are split at an
    // apostrophe.
    if (auto person = lookUp(frenchPersons(), word)) return person;
    const auto apostrophe = word.find('\'');
    // Exactly one apostrophe is required; with none or several there is no clear pair of halves.
    if (apostrophe == std::string_view::npos || word.find('\'', apostrophe + 1) != std::string_view::npos)
        return std::nullopt;
    const std::string_view first = word.substr(0, apostrophe);
    const std::string_view second = word.substr(apostrophe + 1);
    // An elided pronoun in front decides, whatever follows: "m'en" gives "je" through the entry
    // "m".
    if (first == "j" || first == "m" || first == "t") return lookUp(frenchPersons(), first);
    // The length test keeps the bare "j", "m" and "t" entries from matching after the apostrophe.
    // Without it, "don't" would find "t" and be taken for "tu".
    if (Graphemes::count(second) > 1) return lookUp(frenchPersons(), second);
    return std::nullopt;
}

Meaning meaning(std::string_view word, std::optional<std::string_view> language) {
    const Languages selected = selection(language);
    Meaning result;
    result.kinds = meaningKinds(word, language);
    // With both languages selected, a shared form takes its English reading: "me" gives "I", and
    // "je" only when French alone is selected.
    if (selected != Languages::french) result.person = lookUp(englishPersons(), word);
    if (!result.person && selected != Languages::english) result.person = frenchPerson(word);
    if (holdsNumberCharacter(word)) {
        // The word is kept as written, not converted: "2nd" gives "2nd".
        result.number = std::string(word);
    } else {
        // The letters form makes this look-up independent of case and accents, unlike the kinds
        // and the person, which use the word as passed.
        const std::string folded = letters(word);
        if (selected != Languages::french) result.number = lookUp(englishNumbers(), folded);
        // With both selected, "deux" misses the English table and gives "2" here. Words found in
        // both tables, such as "six" and "million", have equal values, so trying English first
        // does no harm.
        if (!result.number && selected != Languages::english) result.number = lookUp(frenchNumbers(), folded);
    }
    return result;
}

}  // namespace auren::SpokenWords

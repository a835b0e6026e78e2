/*
 * Finds name labels at the start of a text or after a sentence end, such as "Dr. Smith:", "Anna,
 * Ben, Carl," or "Anna Smith -", and removes those that were not said. `strip` walks the words,
 * lets `labelAt` try the colon, list and dash forms in that order, and asks the `said` callback
 * about each label found. A colon label stands on its own form, while the other two must also take
 * their names from the prompt. `normalized` gives the common form in which names, titles and
 * prompt words are compared. `heardSpan` and `isHeard` help to answer whether a label was said,
 * but `strip` does not call them itself.
 */
#include "AurenCore/TextRepair/DeepTranscribedLabel.hpp"

#include <algorithm>
#include <utility>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren::DeepTranscribedLabel {

namespace {

using Characters = std::vector<std::string>;

// Lowercase, because they are compared with `normalized` text. They bar a list or dash label from
// starting; colon labels do not consult them.
const WordSet& stopFirstWords() {
    static const WordSet words{"and", "as", "at", "be",  "but",  "by", "do", "for", "go",  "he",
                               "if",  "in", "is", "it",  "my",   "no", "of", "ok",  "okay", "on",
                               "or",  "so", "to", "up",  "we",   "well", "yeah", "yes"};
    return words;
}

// The hyphen, two hyphens, the en dash and the em dash.
const WordSet& dashes() {
    static const WordSet words{"-", "--", "\u2013", "\u2014"};
    return words;
}

// The first code point of a character; U+FFFD for ill-formed bytes.
char32_t scalarOf(std::string_view character) { return Unicode::firstScalar(character).value_or(U'\uFFFD'); }

bool isUpper(std::string_view character) { return Unicode::isUppercaseCharacter(character); }
bool isNumber(std::string_view character) { return Unicode::isNumber(scalarOf(character)); }
bool isLetter(std::string_view character) { return Unicode::isLetter(scalarOf(character)); }
bool isPunctuationOrSymbol(std::string_view character) {
    const char32_t c = scalarOf(character);
    return Unicode::isPunctuation(c) || Unicode::isSymbol(c);
}

std::string trimmed(std::string_view text) { return Unicode::trimmedWhitespace(text); }

std::string_view lastCharacter(const Characters& characters) {
    return characters.empty() ? std::string_view() : std::string_view(characters.back());
}

bool endsWith(std::string_view text, std::string_view character) {
    return lastCharacter(Graphemes::split(text)) == character;
}

bool isLone(std::string_view text, std::string_view character) { return text == character; }

// `normalized` leaves single spaces and none at the ends, so no piece is empty: "Anna-Lena's"
// gives "anna", "lena" and "s".
std::vector<std::string> pieces(std::string_view text) {
    std::vector<std::string> result;
    const std::string form = normalized(text);
    std::size_t start = 0;
    while (start < form.size()) {
        const std::size_t space = std::min(form.find(' ', start), form.size());
        result.push_back(form.substr(start, space - start));
        start = space + 1;
    }
    return result;
}

// A word that may stand in a colon or list label: after any leading
// punctuation and symbols, a capital, a number or a name particle.
bool isLabelWord(std::string_view t) {
    const Characters characters = Graphemes::split(t);
    std::size_t k = 0;
    while (k < characters.size() && isPunctuationOrSymbol(characters[k])) ++k;
    // Nothing but punctuation and symbols, such as a lone dash, is no label word.
    if (k == characters.size()) return false;
    if (isUpper(characters[k]) || isNumber(characters[k])) return true;
    std::string rest;
    for (std::size_t i = k; i < characters.size(); ++i) rest += characters[i];
    // The particle is compared as written, so "van," passes once its comma is trimmed.
    return nameParticles().contains(Unicode::trimmed(rest, &Unicode::isPunctuation));
}

// Whether a word that ends with a period may still be inside a name: "Dr.",
// "Mrs.", "J.", "Ph.D." continue; "Smith." does not.
bool continuesPastPeriod(std::string_view t) {
    const auto words = pieces(t);
    if (words.empty()) return false;
    return std::all_of(words.begin(), words.end(), [](const std::string& word) {
        return labelTitles().contains(word) || Graphemes::count(word) == 1;
    });
}

// A word of a dash label: a particle, or a capitalised word of letters only
// with at least two characters, once dashes at both ends are set aside.
bool isStrictNameWord(std::string_view t) {
    const std::string core = Unicode::trimmed(t, [](char32_t c) { return c == U'-' || c == U'\u2013' || c == U'\u2014'; });
    if (core.empty()) return false;
    if (nameParticles().contains(core)) return true;
    // "Jo-Ann" fails here, as does "J.": the inner hyphen and the period are not letters.
    const Characters characters = Graphemes::split(core);
    return characters.size() >= 2 && isUpper(characters.front()) &&
           std::all_of(characters.begin(), characters.end(), [](const std::string& c) { return isLetter(c); });
}

// `Match::end` is the index of the last word of the label, the colon included. "Dr.", "Anna",
// "Smith:" from index 0 gives 2, since "Dr." may continue past its period.
std::optional<Match> colonMatch(WordSlice words, std::size_t start) {
    const std::size_t limit = std::min(start + labelMaxListWords, words.size());
    std::size_t nameWords = 0;
    for (std::size_t i = start; i < limit;) {
        const std::string t = trimmed(words[i].text);
        if (isLone(t, ":")) {
            // A colon standing alone closes a label only if a word came before it.
            if (i > start) return Match{i, Match::Kind::colon, false};
            return std::nullopt;
        }
        if (!isLabelWord(t) || nameWords >= labelMaxWords) return std::nullopt;
        if (endsWith(t, ":")) return Match{i, Match::Kind::colon, false};
        if (endsWith(t, ",")) {
            // A comma starts a new name, so `labelMaxWords` limits each name while
            // `labelMaxListWords` limits the whole label.
            nameWords = 0;
        } else {
            ++nameWords;
            if (endsWith(t, ".")) {
                // A word such as "Smith." ends the attempt unless the very next word is a lone
                // colon.
                const bool goesOn = (i + 1 < words.size() && isLone(trimmed(words[i + 1].text), ":")) ||
                                    continuesPastPeriod(t);
                if (!goesOn) return std::nullopt;
            }
        }
        ++i;
    }
    return std::nullopt;
}

bool holdsUppercase(std::string_view t) {
    const Characters characters = Graphemes::split(t);
    return std::any_of(characters.begin(), characters.end(), [](const std::string& c) { return isUpper(c); });
}

// Returns the longest stretch that qualified before the walk broke off. In "Anna, Ben, Carl, Yes
// we" the third comma sets `best` to index 2; "Yes" could begin another item, but "we" is no label
// word, so the result stays at 2.
std::optional<Match> listMatch(WordSlice words, std::size_t start) {
    // Reads `words[start]` without a check, so `start` must be in range; `match` and `strip` both
    // see to that.
    if (stopFirstWords().contains(normalized(words[start].text))) return std::nullopt;
    std::optional<Match> best;
    int commas = 0;
    int capitalItems = 0;
    bool itemHasCapital = false;
    std::size_t itemWords = 0;
    std::size_t allWords = 0;
    for (std::size_t j = start; j < words.size(); ++j) {
        const std::string t = trimmed(words[j].text);
        if (!isLabelWord(t) || endsWith(t, ":")) return best;
        const std::string& raw = words[j].text;
        // Words carry their leading white space, so one without it is glued to the word before.
        // Glued pieces beginning with "." or "-" do not count as words of their own.
        const bool glued = j > start && (raw.empty() || !Unicode::isWhitespaceOrNewline(scalarOf(raw)));
        if (!(glued && (t.starts_with(".") || t.starts_with("-")))) {
            ++itemWords;
            ++allWords;
        }
        if (itemWords > labelMaxWords) return best;
        if (holdsUppercase(t)) itemHasCapital = true;
        const bool last = j + 1 == words.size();
        if (endsWith(t, ",")) {
            ++commas;
            if (itemHasCapital) ++capitalItems;
            // A list ending in a comma needs two commas, two items with a capital and three words;
            // "Anna, Ben," alone is too short.
            if (commas >= 2 && capitalItems >= 2 && allWords >= 3) best = Match{j, Match::Kind::list, false};
            itemHasCapital = false;
            itemWords = 0;
        } else if ((endsWith(t, ".") || last) && commas >= 1) {
            if (capitalItems + (itemHasCapital ? 1 : 0) >= 2 && allWords >= 3) {
                best = Match{j, Match::Kind::list, false};
            }
            // After "Ben." the sentence is over, whereas "Dr." may go on to a name.
            if (endsWith(t, ".") && !continuesPastPeriod(t)) return best;
        }
        if (last) return best;
    }
    return best;
}

bool isDashCharacter(std::string_view character) {
    return character == "-" || character == "\u2013" || character == "\u2014";
}

// A dash label needs at least two name words and at most five. Six positions are examined because
// the sixth may still be a word such as "-Hello" that shows where the label ended.
std::optional<Match> hyphenMatch(WordSlice words, std::size_t first, const WordSet& promptWords) {
    if (stopFirstWords().contains(normalized(words[first].text))) return std::nullopt;
    const std::size_t limit = std::min(first + 6, words.size());
    // When the dash is a word of its own, the match ends on it, so it is removed together with the
    // names.
    const auto nextIsDash = [&](std::size_t i) { return i + 1 < words.size() && dashes().contains(trimmed(words[i + 1].text)); };
    for (std::size_t i = first; i < limit; ++i) {
        const std::string t = trimmed(words[i].text);
        const Characters characters = Graphemes::split(t);
        if (i - first >= 2) {
            // A word such as "-Hello" after two name words: the label ended before it.
            if (characters.size() >= 2 && characters[0] == "-" && (isUpper(characters[1]) || isNumber(characters[1]))) {
                if (isDashCharacter(characters.back())) return Match{i, Match::Kind::dash, false};
                // A hyphenated word known from the prompt is taken as part of the name, and then a
                // dash must follow or there is no label.
                if (promptWords.contains(normalized(t))) {
                    if (nextIsDash(i)) return Match{i + 1, Match::Kind::dash, false};
                    return std::nullopt;
                }
                if (characters.back() == ",") return Match{i, Match::Kind::dash, false};
                // "Anna Smith -Hello" ends at "Smith"; the flag tells `strip` to take the hyphen
                // off "-Hello", which stays in the text.
                return Match{i - 1, Match::Kind::dash, true};
            }
            if (i - first > 4) return std::nullopt;
        }
        if (!isStrictNameWord(t)) return std::nullopt;
        const std::string_view last = lastCharacter(characters);
        if (last == "-" || last == "\u2013") {
            if (i > first) return Match{i, Match::Kind::dash, false};
            // A single name with a dash attached, such as "Anna-", is not enough for a label.
            return std::nullopt;
        }
        if (i > first) {
            if (last == "\u2014") return Match{i, Match::Kind::dash, false};
            if (nextIsDash(i)) return Match{i + 1, Match::Kind::dash, false};
        } else if (last == "\u2014") {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// A label at `start`, whatever precedes it.
std::optional<Match> labelAt(WordSlice words, std::size_t start, const WordSet& promptWords) {
    // The colon form comes first and works without prompt words; with an empty prompt it is the
    // only form tried.
    if (auto colon = colonMatch(words, start)) return colon;
    if (promptWords.empty()) return std::nullopt;
    // A list counts only at the very start of the words. If it fails, or its names are not from
    // the prompt, the dash form is still tried.
    if (start == 0) {
        if (auto list = listMatch(words, 0); list && fromPrompt(words.subspan(0, list->end + 1), promptWords)) {
            return list;
        }
    }
    if (auto dash = hyphenMatch(words, start, promptWords)) {
        if (fromPrompt(words.subspan(start, dash->end - start + 1), promptWords)) return dash;
    }
    return std::nullopt;
}

}  // namespace

const WordSet& nameParticles() {
    static const WordSet words{"al",  "bin", "da", "das", "de", "del", "della", "den", "der", "di",
                               "do",  "dos", "du", "el",  "la", "le",  "van",   "von", "y"};
    return words;
}

const WordSet& labelTitles() {
    static const WordSet words{"d", "dr", "jr", "md", "mr", "mrs", "ms", "ph", "phd", "prof", "sr"};
    return words;
}

// Keeps letters, combining marks and numbers, and turns each run of anything else between them
// into one space: " Dr. Smith-Jones:" becomes "dr smith jones". Ill-formed bytes act as separators
// too.
std::string normalized(std::string_view text) {
    const std::string lower = Unicode::lowercased(text);
    const auto* bytes = reinterpret_cast<const uint8_t*>(lower.data());
    const auto length = static_cast<int32_t>(lower.size());
    std::string result;
    bool pendingSpace = false;
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        const bool kept = c >= 0 && (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
        if (!kept) {
            // Stays false until something has been kept, which prevents a leading space. A space
            // pending at the end is never written.
            pendingSpace = !result.empty();
            continue;
        }
        if (pendingSpace) result += ' ';
        pendingSpace = false;
        result.append(lower, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
    }
    // Composing at the end lets accented names compare equal however their accents were encoded.
    return Unicode::nfc(result);
}

WordSet promptWords(std::string_view prompt) {
    const auto words = pieces(prompt);
    return WordSet(words.begin(), words.end());
}

bool endsSentence(std::string_view text) {
    const Characters characters = Graphemes::split(trimmed(text));
    if (characters.empty()) return false;
    const std::string& last = characters.back();
    // Only the very last character counts, so a word ending in a period and a closing quote does
    // not end a sentence here.
    return last == "." || last == "?" || last == "!";
}

// Tests one position under the same rule as `strip`: a label may stand first or after a sentence
// end.
std::optional<Match> match(WordSlice words, std::size_t start, const WordSet& promptWords) {
    if (start >= words.size()) return std::nullopt;
    if (start > 0 && !endsSentence(words[start - 1].text)) return std::nullopt;
    return labelAt(words, start, promptWords);
}

Window heardSpan(WordSlice words, Match::Kind kind) {
    double first = 0;
    double last = 0;
    if (!words.empty()) {
        first = words.front().start;
        // The smallest start and largest end are sought, so the words' times need not be in order.
        // With no words both stay 0.
        last = words.front().end;
        for (const auto& word : words) {
            first = std::min(first, word.start);
            last = std::max(last, word.end);
        }
    }
    const double lead = kind == Match::Kind::colon ? referenceSeconds : dashLeadSeconds;
    // The start can fall below zero for a label near the beginning. The end is at least
    // `referenceSeconds` after the earliest start, even if the words' ends lie before it.
    return Window{first - lead, std::max(last, first) + referenceSeconds};
}

bool isHeard(WordSlice words, Match::Kind kind, const WordSet& heard) {
    const auto names = labelNames(words);
    // Titles are not names, so a label of titles alone counts as not heard.
    if (names.empty()) return false;
    if (kind == Match::Kind::colon) {
        // A colon label needs all its names among the heard words. For the other kinds one name is
        // enough, but not a particle: hearing only "van" does not confirm "Anna van Dijk -".
        return !heard.empty() &&
               std::all_of(names.begin(), names.end(), [&](const std::string& name) { return heard.contains(name); });
    }
    return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
        return !nameParticles().contains(name) && heard.contains(name);
    });
}

std::vector<std::string> labelNames(WordSlice words) {
    std::vector<std::string> names;
    for (const auto& word : words) {
        for (auto& piece : pieces(word.text)) {
            if (!labelTitles().contains(piece)) names.push_back(std::move(piece));
        }
    }
    return names;
}

bool fromPrompt(WordSlice words, const WordSet& promptWords) {
    int hits = 0;
    for (const auto& word : words) {
        const std::string t = trimmed(word.text);
        // Skips lone dashes and glued pieces, which therefore neither count for the prompt nor
        // against it.
        if (t.empty() || t.starts_with("-") || t.starts_with(".")) continue;
        for (const auto& piece : pieces(t)) {
            // Initials, titles and particles are too common to prove anything. In "Dr. J. Smith -"
            // only "smith" is looked up.
            if (Graphemes::count(piece) <= 1 || labelTitles().contains(piece) || nameParticles().contains(piece)) {
                continue;
            }
            if (!promptWords.contains(piece)) return false;
            ++hits;
        }
    }
    // At least one name must really have been found; a label made up only of skipped pieces does
    // not pass.
    return hits > 0;
}

// Runs the full removal on a copy and drops the words, so the numbers agree with what `strip`
// would remove.
Count count(WordSlice words, const WordSet& promptWords, const Said& said) {
    return strip(words, promptWords, said).removed;
}

Stripped strip(WordSlice words, const WordSet& promptWords, const Said& said) {
    std::vector<DeepTranscribedWord> copy(words.begin(), words.end());
    Count result;
    std::size_t j = 0;
    while (j < copy.size()) {
        // `copy` already lacks the removed labels, so after a removal this looks at the word that
        // stood before the label.
        if (j > 0 && !endsSentence(copy[j - 1].text)) {
            ++j;
            continue;
        }
        // A fresh view each round, because erasing changes the size of `copy`. The part given to
        // `said` must not be kept beyond the call.
        const WordSlice all(copy);
        const auto label = labelAt(all, j, promptWords);
        if (!label || said(all.subspan(j, label->end - j + 1), label->kind)) {
            ++j;
            continue;
        }
        if (label->unhyphenateNext && label->end + 1 < copy.size()) {
            // Must come before the erase, which shifts the index of the following word.
            copy[label->end + 1].text = unhyphenated(copy[label->end + 1].text);
        }
        // `end` is inclusive, hence the + 1. A colon or dash standing as its own word is counted
        // too.
        result.words += static_cast<int>(label->end - j + 1);
        // `j` stays where it is, so a second label directly behind the removed one is examined
        // next.
        copy.erase(copy.begin() + static_cast<std::ptrdiff_t>(j), copy.begin() + static_cast<std::ptrdiff_t>(label->end + 1));
        ++result.labels;
    }
    return Stripped{std::move(copy), result};
}

std::string unhyphenated(std::string_view word) {
    const std::string t = trimmed(word);
    // Without a leading hyphen the word comes back with its white space untouched.
    if (!t.starts_with("-")) return std::string(word);
    std::string result = t;
    // The space takes the place of the hyphen, so " -Hello" becomes " Hello" and stays apart from
    // the word before it.
    result.front() = ' ';
    return result;
}

}  // namespace auren::DeepTranscribedLabel

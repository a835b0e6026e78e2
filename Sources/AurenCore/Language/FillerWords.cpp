/*
 * Cuts hesitation words out of a text in one left-to-right pass, copying the stretches between
 * regex matches into a new string and mending the seam at each cut. The tag picks a rule set from
 * a table built on first use, and a tag without one leaves the text as it is. What `remove` has
 * written so far decides how the next seam is joined: whether a comma goes, a full stop stays, a
 * space is added or the next letter becomes a capital. Offsets are UTF-8 bytes, moved by whole
 * code points.
 */
#include "AurenCore/Language/FillerWords.hpp"

#include <unordered_map>

#include "AurenCore/Dictation/DictationLanguage.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Scalars.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenCore/Text/UnicodeRegex.hpp"

namespace auren::FillerWords {

namespace {

// Both patterns come from one list of alternatives, so a spelling added in `make` is found inside
// a text and recognised as a single word alike.
struct Language {
    UnicodeRegex pattern;     // a filler standing as a word of its own
    UnicodeRegex wholeWords;  // a whole word that is a filler
    std::string examples;
};

Language make(std::string_view alternatives, std::string examples) {
    const UnicodeRegex::Options caseInsensitive{.caseInsensitive = true};
    // Not inside a word, a name, a path, a file name or an option: no letter,
    // number, apostrophe or one of @ . _ / \ # = : & + - before it; none of
    // those but "." and ":" after it, and those two only at a word's end.
    const std::string prefix = R"((?<![\p{L}\p{N}'’@._/\\#=:&+-])(?:)";
    // Closes the group that `prefix` opens, which keeps each "|" of the alternatives inside the
    // two lookarounds.
    const std::string suffix = R"()(?![\p{L}\p{N}'’@_/\\#=&+-]|[.:][\p{L}\p{N}]))";
    const std::string alternation(alternatives);
    return Language{UnicodeRegex(prefix + alternation + suffix, caseInsensitive),
                    UnicodeRegex("^(?:" + alternation + ")$", caseInsensitive), std::move(examples)};
}

// The table outlives every call, so the returned pointer stays valid; null means the language has
// no fillers.
const Language* language(std::string_view tag) {
    static const std::unordered_map<std::string, Language> languages = [] {
        std::unordered_map<std::string, Language> table;
        table.emplace("en", make("um+|uhm*|uh+|erm|ah+|hm{2,}", "um, uh, ah, erm, hmm"));
        table.emplace("fr", make("euh+|heu+|hum+|hm{2,}|bah", "euh, heu, hum, hmm, bah"));
        return table;
    }();
    const auto found = languages.find(DictationLanguage::languageCode(tag));
    return found == languages.end() ? nullptr : &found->second;
}

bool isOpener(char32_t c) {
    return c == U'\u201C' || c == U'\u2018' || c == U'"' || c == U'\'' || c == U'(' || c == U'[' || c == U'{' ||
           c == U'\u00AB';
}
bool isSentenceEnd(char32_t c) { return c == U'.' || c == U'!' || c == U'?' || c == U'\u2026'; }
// The straight double quote is here and in `isOpener`, so `remove` adds no space on either side of
// one.
bool isNoSpace(char32_t c) {
    return c == U',' || c == U'.' || c == U';' || c == U':' || c == U'!' || c == U'?' || c == U'\u2026' ||
           c == U')' || c == U'\u201D' || c == U'\u2019' || c == U'"';
}
bool isSpace(char32_t c) { return Unicode::isWhitespaceOrNewline(c); }

// The length of `text` once its trailing code points for which `drop` holds
// are set aside.
template <class Drop>
std::size_t withoutTrailing(std::string_view text, std::size_t end, Drop drop) {
    while (end > 0) {
        const auto last = Scalars::before(text, end);
        if (!drop(last.value)) break;
        end -= last.length;
    }
    return end;
}

void trimTrailingSpace(std::string& text) { text.resize(withoutTrailing(text, text.size(), isSpace)); }

// Appends a stretch of the text; with `capitalizeNext`, its first letter after
// any opening marks is upper-cased (its full upper-case form). The flag is
// spent by any stretch that is not empty.
void append(std::string_view stretch, std::string& output, bool& capitalizeNext) {
    if (stretch.empty()) return;
    if (capitalizeNext) {
        std::size_t i = 0;
        while (i < stretch.size() && isOpener(Scalars::at(stretch, i).value)) i += Scalars::at(stretch, i).length;
        // Takes a whole grapheme, not one code point, so that a letter followed by a combining
        // accent is upper-cased together with it.
        const std::string character = Graphemes::prefix(stretch.substr(i), 1);
        const auto first = Unicode::firstScalar(character);
        if (first && Unicode::isLetter(*first)) {
            output.append(stretch.substr(0, i));
            output += Unicode::uppercased(character);
            output.append(stretch.substr(i + character.size()));
            capitalizeNext = false;
            return;
        }
    }
    output.append(stretch);
    capitalizeNext = false;
}

}  // namespace

std::string remove(std::string_view text, std::string_view tag) {
    const Language* rules = language(tag);
    if (rules == nullptr) return std::string(text);
    const auto fillers = rules->pattern.matches(text);
    if (fillers.empty()) return std::string(text);

    std::string output;
    std::size_t cursor = 0;
    bool capitalizeNext = false;
    for (const auto& filler : fillers) {
        const std::size_t start = filler.utf8Range().location.value;
        std::size_t j = filler.utf8Range().end().value;
        // The offsets are unsigned: a start below the cursor would make the length in the next
        // line wrap round.
        if (start < cursor) continue;
        append(text.substr(cursor, start - cursor), output, capitalizeNext);

        trimTrailingSpace(output);
        if (!output.empty() && output.back() == ',') {
            output.pop_back();
            trimTrailingSpace(output);
        }
        // Looks behind opening marks and the space before them: with `He left. "` written so far,
        // `opened` ends after "left.", so the next word starts a sentence. Zero means nothing but
        // marks came before, which also counts as a start.
        const std::size_t opened =
            withoutTrailing(output, withoutTrailing(output, output.size(), isOpener), isSpace);
        const bool opensSentence = opened == 0 || isSentenceEnd(Scalars::before(output, opened).value);

        if (Scalars::at(text, j).value == U',') {
            j += 1;
        } else if (Scalars::at(text, j).length > 0 && isSentenceEnd(Scalars::at(text, j).value)) {
            const std::size_t run = j;
            while (Scalars::at(text, j).length > 0 && isSentenceEnd(Scalars::at(text, j).value)) {
                j += Scalars::at(text, j).length;
            }
            // The marks after a filler are kept when they end a sentence already begun: "We go,
            // um." gives "We go.". In "Yes. Um. No" the output already ends in a full stop, so the
            // second is dropped.
            if (!output.empty() && !isSentenceEnd(Scalars::before(output, output.size()).value)) {
                output.append(text.substr(run, j - run));
            }
        }
        while (Scalars::at(text, j).length > 0 && isSpace(Scalars::at(text, j).value)) j += Scalars::at(text, j).length;
        // Trimming and skipping removed the white space on both sides of the cut, so a single
        // space is put back here, except at the start, after an opening mark or before closing
        // punctuation: "See (um, this)" gives "See (this)".
        const auto next = Scalars::at(text, j);
        if (next.length > 0 && !output.empty() && !isOpener(Scalars::before(output, output.size()).value) &&
            !isNoSpace(next.value)) {
            output += ' ';
        }
        cursor = j;
        // With fillers in a row the stretch between them is empty and leaves the flag alone; the
        // next round works it out again from the same output, so "Um, uh, so" still gives "So".
        capitalizeNext = opensSentence;
    }
    append(text.substr(cursor), output, capitalizeNext);
    return output;
}

std::string removeWithholdingTrailingComma(std::string_view text, std::string_view language) {
    std::string result = remove(text, language);
    trimTrailingSpace(result);
    if (!result.empty() && result.back() == ',') result.pop_back();
    return result;
}

bool isFiller(std::string_view word, std::optional<std::string_view> tag) {
    if (tag) {
        const Language* rules = language(*tag);
        return rules != nullptr && rules->wholeWords.firstMatch(word).has_value();
    }
    // Each call passes a tag, so the recursion stops after one level.
    return isFiller(word, "en") || isFiller(word, "fr");
}

std::optional<std::string> examples(std::string_view tag) {
    const Language* rules = language(tag);
    if (rules == nullptr) return std::nullopt;
    return rules->examples;
}

}  // namespace auren::FillerWords

/*
 * Cleans a model's reply, gives it the outer shape of the dictated text, and answers the questions
 * about case, names and punctuation by which two texts are compared. The functions keep no state.
 * A text is seen as words found by WordPattern with gaps between them: isName and keepingCase
 * judge words, while endsSentence, structural and marks judge gaps. Letters and marks are tested
 * by grapheme, so an accented letter counts as one character.
 */
#include "AurenCore/TextRepair/AIFixGuard.hpp"

#include <algorithm>

#include "AurenCore/Language/FillerWords.hpp"
#include "AurenCore/Language/SpokenWords.hpp"
#include "AurenCore/Language/WordPattern.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren::AIFixGuard {

namespace {

bool startsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

bool isPronounI(std::string_view word) {
    return word == "I" || startsWith(word, "I'") || startsWith(word, "I\u2019");
}

std::string firstCharacter(std::string_view text) {
    const auto characters = Graphemes::split(Graphemes::prefix(text, 1));
    return characters.empty() ? std::string() : characters.front();
}

// The first character is left out: "Paris" gives false, "iPhone" and "USA" give true. The size
// test also keeps begin() + 1 valid for an empty word.
bool laterCharacterIsUppercase(std::string_view word) {
    const auto characters = Graphemes::split(word);
    return characters.size() > 1 && std::any_of(characters.begin() + 1, characters.end(), [](const std::string& c) {
               return Unicode::isUppercaseCharacter(c);
           });
}

std::string trimmedSpaces(std::string_view text) { return Unicode::trimmed(text, &Unicode::isWhitespace); }

bool isClosingMark(const std::string& character) {
    return character == "." || character == "!" || character == "?" || character == "\u2026";
}

}  // namespace

std::vector<std::string> words(std::string_view text) { return WordPattern::words(text); }

std::string sanitized(std::string_view reply, std::string_view original) {
    std::string result = Unicode::trimmedWhitespace(reply);
    if (startsWith(result, "Text:")) {
        std::string stripped = trimmedSpaces(std::string_view(result).substr(5));
        // When the original opens with the label too, in whatever case, only a doubled label is an
        // echo: "Text: text: hi" loses one label, while "Text: hi" stays whole.
        if (startsWith(Unicode::lowercased(Unicode::trimmedWhitespace(original)), "text:")) {
            if (startsWith(Unicode::lowercased(stripped), "text:")) result = std::move(stripped);
        } else {
            result = std::move(stripped);
        }
    }
    // The second pair is tried on what the first left, so straight quotes around curly ones both
    // go, but curly quotes around straight ones lose only the curly. The count test keeps a lone
    // quote mark from serving as both ends.
    for (const auto& [open, close] : {std::pair<std::string_view, std::string_view>{"\"", "\""},
                                      std::pair<std::string_view, std::string_view>{"\u201C", "\u201D"}}) {
        if (Graphemes::count(result) > 1 && startsWith(result, open) && result.size() >= open.size() + close.size() &&
            std::string_view(result).substr(result.size() - close.size()) == close && !startsWith(original, open)) {
            result = result.substr(open.size(), result.size() - open.size() - close.size());
        }
    }
    return result;
}

std::string keepingCase(std::string_view source, std::string_view target) {
    if (source.empty() || target.empty()) return std::string(target);
    const std::string sourceFirst = firstCharacter(source);
    const std::string targetFirst = firstCharacter(target);
    // Cut by the byte length of the first character, which may be more than one.
    const std::string_view rest = target.substr(targetFirst.size());
    // Only a clash of cases changes the target: "the" with "Then" gives "then", but "NASA" stays
    // because of its later capitals. A first character without case, such as a digit, on either
    // side leaves the target as it is.
    if (Unicode::isLowercaseCharacter(sourceFirst) && Unicode::isUppercaseCharacter(targetFirst)) {
        if (isPronounI(target) || laterCharacterIsUppercase(target)) return std::string(target);
        return Unicode::lowercased(targetFirst) + std::string(rest);
    }
    if (Unicode::isUppercaseCharacter(sourceFirst) && Unicode::isLowercaseCharacter(targetFirst))
        return Unicode::uppercased(targetFirst) + std::string(rest);
    return std::string(target);
}

std::string keepingEdges(std::string_view original, std::string_view fixed, bool isFinal) {
    const auto originalWords = WordPattern::matches(original);
    const auto fixedWords = WordPattern::matches(fixed);
    // Without a word on both sides there is no edge to line up, so the fixed text stands
    // unchanged.
    if (originalWords.empty() || fixedWords.empty()) return std::string(fixed);
    const UTF8Range firstFixed = fixedWords.front().utf8Range();
    const std::size_t lastFixedEnd = fixedWords.back().utf8Range().end().value;
    // Built from left to right: "  the cat sat." with the fix "A cat sat!" gives the two spaces,
    // "a", " cat sat" and, unless isFinal, the original's ".".
    std::string result(original.substr(0, originalWords.front().utf8Range().location.value));
    result += keepingCase(originalWords.front().text(), fixedWords.front().text());
    // Starts after the first fixed word, which keepingCase has already supplied; with a single
    // word the length is 0.
    result += fixed.substr(firstFixed.end().value, lastFixedEnd - firstFixed.end().value);
    result += isFinal ? fixed.substr(lastFixedEnd) : original.substr(originalWords.back().utf8Range().end().value);
    return result;
}

bool endsSentence(std::string_view gap) {
    // The whole gap is searched, so a mark followed by a quote or a space still counts. An empty
    // gap ends nothing.
    for (const auto& character : Graphemes::split(gap)) {
        const auto scalar = Unicode::firstScalar(character);
        if (scalar && Unicode::isNewline(*scalar)) return true;
        if (isClosingMark(character)) return true;
    }
    return false;
}

bool isName(std::string_view word, bool startsSentence, std::optional<std::string_view> language) {
    // Tested before anything else, so an inner capital makes a name even at a sentence start.
    if (laterCharacterIsUppercase(word)) return true;
    if (!Unicode::isUppercaseCharacter(firstCharacter(word))) return false;
    const std::string spelled = SpokenWords::spelling(word);
    if (spelled == "i" || startsWith(spelled, "i'")) return false;
    // Inside a sentence the capital is evidence enough. At its start any word may be capitalised,
    // so the tests below rule out words that are known for something else.
    if (!startsSentence) return true;
    if (Graphemes::count(SpokenWords::letters(spelled)) <= 2) return false;
    if (SpokenWords::contains(SpokenWords::stopWords(language), spelled) || FillerWords::isFiller(spelled, language))
        return false;
    const auto meaning = SpokenWords::meaning(spelled, language);
    if (!meaning.kinds.empty() || meaning.person) return false;
    return !meaning.number.has_value();
}

bool isCapitalized(std::string_view word) {
    return !word.empty() && Unicode::isUppercaseCharacter(firstCharacter(word)) && !isPronounI(word);
}

std::string structural(std::string_view gap) {
    std::string result;
    for (const auto& character : Graphemes::split(gap)) {
        if (character == ",") continue;
        const auto scalar = Unicode::firstScalar(character);
        // Line breaks are white space too and need the second test to survive: ", \n- " becomes
        // "\n-".
        if (scalar && Unicode::isWhitespaceOrNewline(*scalar) && !Unicode::isNewline(*scalar)) continue;
        result += character;
    }
    return result;
}

std::vector<std::string> marks(const std::vector<std::string>& gaps) {
    const std::string none;
    // An empty list is read as one empty gap, and a single gap serves as both first and last, so
    // the result has at least two entries.
    const std::string& first = gaps.empty() ? none : gaps.front();
    const std::string& last = gaps.empty() ? none : gaps.back();
    std::vector<std::string> result{structural(first)};
    // Empty inner gaps are dropped, so an entry does not tell which words it stood between: the
    // gaps "", ", ", "; ", "." give "", ";", "". Writing i + 1 < size avoids wrapping below zero
    // on an empty list.
    for (std::size_t i = 1; i + 1 < gaps.size(); ++i) {
        if (auto inner = structural(gaps[i]); !inner.empty()) result.push_back(std::move(inner));
    }
    // Closing marks go only from the very end: "?!" vanishes, while ".)" stays whole because ")"
    // stops the loop.
    auto characters = Graphemes::split(structural(last));
    while (!characters.empty() && isClosingMark(characters.back())) characters.pop_back();
    std::string ending;
    for (const auto& character : characters) ending += character;
    result.push_back(std::move(ending));
    return result;
}

}  // namespace auren::AIFixGuard

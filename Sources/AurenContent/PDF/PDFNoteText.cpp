/*
 * Carries note references through the text as single private-use scalars and holds the string
 * rules that tell where a note begins, how broken lines join and where a sentence ends. A
 * reference number goes in through markerScalar and comes back through markerIndices; the other
 * functions strip the markers or look past them. The scalar walks stop at a zero-length scalar,
 * which keeps them from looping without progress.
 */
#include "AurenContent/PDF/PDFNoteText.hpp"

#include "AurenCore/Text/Characters.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/ScalarEncoding.hpp"
#include "AurenCore/Text/Scalars.hpp"
#include "AurenCore/Text/UnicodeProperties.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren::PDFBookStructure {

namespace {

// A marker is this scalar plus the reference number, so number 5 is U+F0005. The last one,
// U+FFFFC, belongs to the 0xFFFC limit in markerScalar, and the two must change together.
constexpr char32_t firstMarker = 0xF0000;
constexpr char32_t lastMarker = 0xFFFFC;

bool isMarker(char32_t c) { return c >= firstMarker && c <= lastMarker; }

bool isReferenceSymbol(char32_t c) { return c == U'*' || c == U'\u2020' || c == U'\u2021' || c == U'\u00A7'; }

bool isASCIIDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

}  // namespace

// Looks at the last 64 bytes first and doubles the window until the last character is known to be
// whole. Empty text gives an empty string.
std::string lastCharacter(std::string_view text) {
    // Only the end of the text is read: a paragraph that grows line by line
    // is asked for its last character once a line.
    for (std::size_t window = 64;; window *= 2) {
        std::size_t start = text.size() > window ? text.size() - window : 0;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        const std::string_view tail = text.substr(start);
        std::size_t lastStart = 0;
        std::size_t lastEnd = 0;
        Graphemes::forEach(tail, [&](std::size_t from, std::size_t to) {
            lastStart = from;
            lastEnd = to;
            return true;
        });
        // When the only character found starts the window, it may have begun earlier, so a larger
        // window is read unless this one already covers the whole text.
        if (start == 0 || lastStart > 0) return std::string(tail.substr(lastStart, lastEnd - lastStart));
    }
}

namespace {

std::string firstCharacter(std::string_view text) {
    std::string first;
    Graphemes::forEach(text, [&](std::size_t start, std::size_t end) {
        first = std::string(text.substr(start, end - start));
        return false;
    });
    return first;
}

bool isOneOf(const std::string& character, std::initializer_list<std::string_view> set) {
    for (const std::string_view member : set)
        if (character == member) return true;
    return false;
}

}  // namespace

std::string trimmedSpaces(std::string_view text) {
    return Unicode::trimmed(text, [](char32_t c) { return Unicode::isWhitespace(c); });
}

// A scalar that is neither letter nor mark ends a word, so "Don't" gives "don t" and a number
// leaves nothing.
std::string outlineName(std::string_view text) {
    const std::string lowered = Unicode::lowercased(text);
    std::string out;
    std::string word;
    for (std::size_t at = 0; at < lowered.size();) {
        const Scalars::Scalar scalar = Scalars::at(lowered, at);
        if (scalar.length == 0) break;
        // Marks count as part of the word; otherwise a letter followed by a separate accent would
        // split it in two.
        if (Unicode::isLetter(scalar.value) || UnicodeProperties::isMark(scalar.value)) {
            word.append(lowered, at, scalar.length);
        } else if (!word.empty()) {
            out += (out.empty() ? "" : " ") + word;
            word.clear();
        }
        at += scalar.length;
    }
    if (!word.empty()) out += (out.empty() ? "" : " ") + word;
    return out;
}

std::optional<std::string> markerScalar(std::int64_t n) {
    // A larger number would fall outside the range isMarker accepts and could not be found or
    // stripped again.
    if (n < 0 || n > 0xFFFC) return std::nullopt;
    std::string out;
    UTF8::appendScalar(out, firstMarker + static_cast<char32_t>(n));
    return out;
}

std::string withoutTrailingMarkers(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        const Scalars::Scalar last = Scalars::before(text, end);
        if (last.length == 0 || !isMarker(last.value)) break;
        end -= last.length;
    }
    return std::string(text.substr(0, end));
}

std::string unmarked(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Scalars::Scalar scalar = Scalars::at(text, at);
        if (scalar.length == 0) break;
        if (!isMarker(scalar.value)) out.append(text.substr(at, scalar.length));
        at += scalar.length;
    }
    return out;
}

std::vector<std::int64_t> markerIndices(std::string_view text) {
    std::vector<std::int64_t> found;
    for (std::size_t at = 0; at < text.size();) {
        const Scalars::Scalar scalar = Scalars::at(text, at);
        if (scalar.length == 0) break;
        if (isMarker(scalar.value)) found.push_back(static_cast<std::int64_t>(scalar.value - firstMarker));
        at += scalar.length;
    }
    return found;
}

// Both flags start true and each scalar can clear them, so "12" and "**" pass while the mixed "1*"
// fails. Empty text would leave both true, which is why the count is checked first.
bool isMarkerText(std::string_view text) {
    const std::size_t characters = Graphemes::count(text);
    if (characters < 1 || characters > 3) return false;
    bool digits = true;
    bool symbols = true;
    for (std::size_t at = 0; at < text.size();) {
        const Scalars::Scalar scalar = Scalars::at(text, at);
        if (scalar.length == 0) break;
        digits = digits && isASCIIDigit(scalar.value);
        symbols = symbols && isReferenceSymbol(scalar.value);
        at += scalar.length;
    }
    return digits || symbols;
}

// Markers are removed first, since one inside the label would cut it short. "12. See Smith" gives
// label "12" and text "See Smith"; "1984 was" is refused because its label has four digits. A
// label alone gives an empty text.
std::optional<NoteStart> noteStart(std::string_view line) {
    const std::string text = unmarked(line);
    std::size_t at = 0;
    while (at < text.size()) {
        const Scalars::Scalar scalar = Scalars::at(text, at);
        if (scalar.length == 0 || !(isASCIIDigit(scalar.value) || isReferenceSymbol(scalar.value))) break;
        at += scalar.length;
    }
    const std::string label = text.substr(0, at);
    if (!isMarkerText(label)) return std::nullopt;
    std::string_view rest = std::string_view(text).substr(at);
    if (!rest.empty() && (rest.front() == '.' || rest.front() == ')' || rest.front() == ':')) rest.remove_prefix(1);
    if (!rest.empty()) {
        // This refuses decimals: in "3.5 metres" the label is "3", the point is dropped and the 5
        // that follows is neither space nor letter.
        const char32_t first = Scalars::at(rest, 0).value;
        if (!Unicode::isWhitespaceOrNewline(first) && !Unicode::isLetter(first)) return std::nullopt;
    }
    return NoteStart{label, trimmedSpaces(rest)};
}

std::string joined(std::string_view a, std::string_view b) {
    if (!a.empty() && a.back() == '-') {
        const std::string_view before = a.substr(0, a.size() - 1);
        if (!before.empty() && Characters::isLetter(lastCharacter(before)) && !b.empty() &&
            Characters::isLowercase(firstCharacter(b)))
            return std::string(before) + std::string(b);
    }
    if (a.empty()) return std::string(b);
    return std::string(a) + " " + std::string(b);
}

std::string footnoteParagraph(std::string_view text) {
    const std::string trimmed = trimmedSpaces(text);
    std::string paragraph = "Footnote: " + trimmed;
    if (!trimmed.empty() &&
        !isOneOf(lastCharacter(trimmed), {".", "!", "?", "\"", "\u201D", "\u2019", ")"}))
        paragraph += '.';
    return paragraph;
}

bool endsSentence(std::string_view text) {
    // Trailing spaces and tabs, then trailing markers, read from the end.
    std::size_t end = text.size();
    while (end > 0) {
        const Scalars::Scalar last = Scalars::before(text, end);
        if (last.length == 0 || !Unicode::isWhitespace(last.value)) break;
        end -= last.length;
    }
    // Markers come off after the spaces, since a trailing space would hide them. A reference set
    // right after the full stop then does not hide the end of the sentence.
    while (end > 0) {
        const Scalars::Scalar last = Scalars::before(text, end);
        if (last.length == 0 || !isMarker(last.value)) break;
        end -= last.length;
    }
    // Text of nothing but spaces and markers ends no sentence; reflow relies on this when it asks
    // about a paragraph it has not begun.
    if (end == 0) return false;
    return isOneOf(lastCharacter(text.substr(0, end)), {".", "!", "?", ":", "\"", "\u201D", "\u2019", ")"});
}

}  // namespace auren::PDFBookStructure

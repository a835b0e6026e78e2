#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The small text rules the book structure shares: heading names, the
// private-use note markers (U+F0000 + n) that stand for references inside
// the text while a book is built, reference marks, the first line of a
// note, and joined lines.
namespace auren::PDFBookStructure {

// Its letter words, lower-cased, joined by single spaces ("CHAPTER 3. The
// Sea" gives "chapter the sea").
std::string outlineName(std::string_view text);

// The note marker of reference number n (0 to 0xFFFC), as UTF-8.
std::optional<std::string> markerScalar(std::int64_t n);

// The text without note markers at its end.
std::string withoutTrailingMarkers(std::string_view text);
// The text without any note marker.
std::string unmarked(std::string_view text);
// The numbers of the text's note markers, in order.
std::vector<std::int64_t> markerIndices(std::string_view text);

// Whether the text looks like a reference mark: 1 to 3 ASCII digits, or 1
// to 3 of * † ‡ §.
bool isMarkerText(std::string_view text);

struct NoteStart {
    std::string label;
    std::string text;

    bool operator==(const NoteStart&) const = default;
};
// The label and text of a line that begins a note ("12. See Smith").
std::optional<NoteStart> noteStart(std::string_view line);

// A continuation line added to a text: a word broken by a hyphen is joined
// again when the next line begins in lower case, else one space between.
std::string joined(std::string_view a, std::string_view b);

// The paragraph that reads a note aloud: "Footnote: " and its text, with a
// full stop unless it ends with one of . ! ? " ” ’ ).
std::string footnoteParagraph(std::string_view text);

// Trimmed of spaces and tabs (the Unicode space separators, not line
// breaks) and of trailing note markers, the text ends with one of
// . ! ? : " ” ’ ).
bool endsSentence(std::string_view text);

// The last user-perceived character of the text, read from its end.
std::string lastCharacter(std::string_view text);

// The text trimmed of spaces and tabs (the Unicode space separators), not
// of line breaks.
std::string trimmedSpaces(std::string_view text);

}  // namespace auren::PDFBookStructure

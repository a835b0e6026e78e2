/*
 * Checks the small text rules that the note code rests on: marker characters, reference labels,
 * note starts, line joining and sentence ends. Most tests are tables of input and expected result,
 * so a changed rule shows up as the failing row. Many rows come in pairs that sit on either side
 * of a limit.
 */
#include "AurenContent/PDF/PDFNoteText.hpp"

#include <gtest/gtest.h>

namespace auren {
namespace PDFNoteTextTests {

using namespace PDFBookStructure;

std::string mark(std::int64_t n) { return *markerScalar(n); }

TEST(PDFNoteText, MarkersNamesAndReferenceMarks) {
    // Digits and punctuation go and case is folded, so "1.2" leaves an empty name. A hyphen
    // becomes a space, while the accented letter is kept.
    EXPECT_EQ(outlineName("CHAPTER 3. The Sea"), "chapter the sea");
    EXPECT_EQ(outlineName("Notes"), "notes");
    EXPECT_EQ(outlineName("1.2"), "");
    EXPECT_EQ(outlineName("Caf\xC3\xA9-Society"), "caf\xC3\xA9 society");

    // Index n becomes the character U+F0000 + n, and 0xFFFC is the highest index accepted.
    EXPECT_EQ(markerScalar(0xFFFC), "\xF3\xBF\xBF\xBC");  // U+FFFFC
    EXPECT_EQ(markerScalar(0), "\xF3\xB0\x80\x80");       // U+F0000
    EXPECT_EQ(markerScalar(0xFFFD), std::nullopt);
    EXPECT_EQ(markerScalar(-1), std::nullopt);

    EXPECT_EQ(withoutTrailingMarkers("word" + mark(3) + mark(7)), "word");
    // Only markers at the very end are cut; one inside the word stays.
    EXPECT_EQ(withoutTrailingMarkers("a" + mark(3) + "b"), "a" + mark(3) + "b");
    EXPECT_EQ(unmarked(mark(1) + "a" + mark(2) + "b" + mark(3)), "ab");
    EXPECT_EQ(markerIndices("x" + mark(4) + "y" + mark(0xFFFC)), (std::vector<std::int64_t>{4, 0xFFFC}));

    // One to three ASCII digits or a run of symbols count, but not a mixture of both.
    const std::pair<std::string, bool> marks[] = {
        {"7", true},  {"123", true},  {"*", true},      {"\u2020\u2021", true}, {"\u00A7", true},
        {"1234", false}, {"1*", false}, {"", false},    {"a", false},           {"\u0663", false},
    };
    for (const auto& [text, expected] : marks) EXPECT_EQ(isMarkerText(text), expected) << text;
}

TEST(PDFNoteText, ANoteStartIsALabelThenTextOrNothing) {
    // A marker before the label is skipped. A comma or hyphen right after the digits means a
    // decimal or a range, not a note.
    const std::pair<std::string, std::optional<NoteStart>> cases[] = {
        {"12. See Smith", NoteStart{"12", "See Smith"}},
        {"\u2020Born 1901", NoteStart{"\u2020", "Born 1901"}},
        {"3)", NoteStart{"3", ""}},
        {"12", NoteStart{"12", ""}},
        {"12:", NoteStart{"12", ""}},
        {"12a", NoteStart{"12", "a"}},
        {mark(5) + "4 Text", NoteStart{"4", "Text"}},
        {"1234 pages", std::nullopt},
        {"12,5 %", std::nullopt},
        {"12-14", std::nullopt},
        {"1* mixed", std::nullopt},
        {"Text", std::nullopt},
    };
    for (const auto& [line, expected] : cases) EXPECT_EQ(noteStart(line), expected) << line;
}

TEST(PDFNoteText, LinesJoinAndNotesReadAsFootnotes) {
    // The hyphen is dropped only between a letter and a lower-case letter.
    const std::tuple<std::string, std::string, std::string> joins[] = {
        {"exam-", "ple", "example"},
        {"well-", "Known", "well- Known"},
        {"1-", "st", "1- st"},
        {"-", "x", "- x"},
        {"", "x", "x"},
        {"a", "b", "a b"},
    };
    for (const auto& [a, b, expected] : joins) EXPECT_EQ(joined(a, b), expected) << a << "|" << b;

    // A period is added unless the text already ends a sentence, and a closing quote counts as
    // such an end.
    const std::pair<std::string, std::string> notes[] = {
        {"Ibid, p. 4", "Footnote: Ibid, p. 4."},
        {"See above.", "Footnote: See above."},
        {"  Quoted \u201D ", "Footnote: Quoted \u201D"},
        {"Why:", "Footnote: Why:."},
        {" \t ", "Footnote: "},
    };
    for (const auto& [text, expected] : notes) EXPECT_EQ(footnoteParagraph(text), expected) << text;

    // Markers and spaces after the period are ignored in this order, but a space before the marker
    // is not.
    EXPECT_TRUE(endsSentence("Done." + mark(2) + " "));
    EXPECT_FALSE(endsSentence("Done. " + mark(2)));
    // A colon ends a sentence here, although footnoteParagraph above still adds a period after
    // one.
    EXPECT_TRUE(endsSentence("As follows:"));
    EXPECT_FALSE(endsSentence("   "));
}

}  // namespace PDFNoteTextTests
}  // namespace auren

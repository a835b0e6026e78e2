/*
 * Checks how plain text is split into paragraphs and when its first paragraph serves as a title.
 * PlainTextReader::document turns the text into at most one section in these cases, headed if
 * looksLikeTitle would accept a first paragraph that has others after it.
 * ReadableDocument::selection is tested here too, since it adds a title made of the first words
 * where no such paragraph exists.
 */
#include "AurenContent/Reading/PlainTextReader.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace auren {
namespace PlainTextReaderTests {

using Section = ReadableDocument::Section;

std::string repeated(std::string_view piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// The first paragraph becomes both the title and the level 1 heading, and is not repeated among
// the paragraphs. Double spaces shrink to one, while a single line feed stays inside its
// paragraph.
TEST(PlainTextReader, TitleLikeFirstParagraphOfSeveralBecomesTitleAndHeading) {
    const auto document = PlainTextReader::document("Chapter One\n\nIt was  a day.\nA long one.\n\nThe end.");
    EXPECT_EQ(document.title, "Chapter One");
    EXPECT_EQ(document.author, std::nullopt);
    EXPECT_EQ(document.language, std::nullopt);
    EXPECT_EQ(document.sections,
              (std::vector<Section>{Section("Chapter One", 1, {"It was a day.\nA long one.", "The end."})}));
}

TEST(PlainTextReader, OtherFirstParagraphsGiveOneHeadlessSection) {
    const std::string body = "\n\nBody text.";
    // Each text fails for one reason: nothing follows the title, it has two lines, it ends in a
    // colon or a question mark, it has no letter or number, or it is one character too long. The
    // words are not lost, as they stay in the one headless section.
    const std::string cases[] = {
        "Chapter One",                    // a title-like paragraph alone
        "Two lines\nof a title" + body,
        "Ingredients:" + body,
        "Is it?" + body,
        "* * *" + body,
        repeated("x", 121) + body,
    };
    for (const auto& text : cases) {
        const auto document = PlainTextReader::document(text);
        EXPECT_EQ(document.title, std::nullopt) << text;
        ASSERT_EQ(document.sections.size(), 1u) << text;
        EXPECT_EQ(document.sections[0].heading, std::nullopt) << text;
        EXPECT_EQ(document.sections[0].level, 0) << text;
    }
    // The limit of 120 characters is inclusive: 120 pass here where 121 failed above.
    EXPECT_EQ(PlainTextReader::document(repeated("x", 120) + body).title, repeated("x", 120));
}

TEST(PlainTextReader, BlankLinesOfAnySpacesSeparateAndEdgesMakeNoParagraph) {
    // Lines holding only tabs, no-break spaces or an em space count as blank, and several in a row
    // make one break, so no empty paragraph appears.
    const auto document = PlainTextReader::document("\n \t\nOne.\n\t\u00A0 \n\n\n\u2003\nTwo.\n\n\n");
    EXPECT_EQ(document.sections, (std::vector<Section>{Section(std::nullopt, 0, {"One.", "Two."})}));

    // Text without content gives no section at all, not a section without paragraphs. A byte order
    // mark does not count as content.
    for (const char* empty : {"", " \n\t\n\u00A0", "\xEF\xBB\xBF\r\n"}) {
        const auto nothing = PlainTextReader::document(empty);
        EXPECT_EQ(nothing.title, std::nullopt);
        EXPECT_TRUE(nothing.sections.empty()) << empty;
    }
}

TEST(PlainTextReader, ByteOrderMarkAndCarriageReturnsReadAsLineFeeds) {
    // The three spellings must give equal documents. A CRLF has to count as one line end: taken as
    // two, "One\r\ntwo." would split into two paragraphs. A byte order mark left in place would
    // make the title differ from "Title".
    const auto plain = PlainTextReader::document("Title\n\nOne\ntwo.\n\nThree.");
    EXPECT_EQ(PlainTextReader::document("\xEF\xBB\xBFTitle\r\n\r\nOne\r\ntwo.\r\n\r\nThree."), plain);
    EXPECT_EQ(PlainTextReader::document("Title\r\rOne\rtwo.\r\rThree."), plain);
    EXPECT_EQ(plain.title, "Title");
}

TEST(PlainTextReader, TitleTestCountsCharactersAndRefusesClosingMarks) {
    // Length is counted in characters as a reader sees them, not in bytes or code points: 120
    // times "e" with a combining accent is 240 code points and 360 bytes, yet passes. Outer blanks
    // are ignored before the last character is judged, so "A, " is refused for its comma. An
    // ellipsis may close a title, but alone it fails for want of a letter or number.
    const struct {
        std::string text;
        bool title;
    } cases[] = {
        {"  Chapter One \n", true},
        {repeated("\u00E9", 120), true},
        {repeated("e\u0301", 120), true},                    // 120 characters of two scalars each
        {repeated("e\u0301", 121), false},
        {repeated("\xF0\x9F\x98\x80", 119) + "a", true},     // emoji count one character each
        {"1984", true},
        {"One\ntwo", false},
        {"", false},
        {" \n\t", false},
        {"***", false},
        {"-- !! --", false},
        {"End.", false},
        {"A, ", false},
        {"A;", false},
        {"Note:", false},
        {"Wow!", false},
        {"Why?", false},
        {"Why?\u0301", true},                                  // a mark with a combining accent is another character
        {"\u2026", false},
        {"Title\u2026", true},
    };
    for (const auto& [text, title] : cases) EXPECT_EQ(PlainTextReader::looksLikeTitle(text), title) << text;
}

TEST(PlainTextReader, SelectionIsTitledByItsFirstEightWords) {
    // The first paragraph has a line break and so is no title itself. The title joins eight words
    // with single spaces across that break and adds an ellipsis because more words follow. The
    // paragraphs keep the full text.
    const auto twelve = ReadableDocument::selection("one two three four five\nsix seven  eight nine\n\nten eleven twelve");
    ASSERT_TRUE(twelve.has_value());
    EXPECT_EQ(twelve->title, "one two three four five six seven eight\u2026");
    EXPECT_EQ(twelve->sections,
              (std::vector<Section>{Section(std::nullopt, 0, {"one two three four five\nsix seven eight nine", "ten eleven twelve"})}));

    // Exactly eight words get no ellipsis. The full stop stops this text from passing as a title,
    // yet it stays in the one made from its words.
    const auto eight = ReadableDocument::selection(" one two three four five six seven eight. ");
    ASSERT_TRUE(eight.has_value());
    EXPECT_EQ(eight->title, "one two three four five six seven eight.");

    // A first paragraph that looks like a title takes precedence over the eight words.
    const auto titled = ReadableDocument::selection("Heading\n\nBody one two three four five six seven eight nine.");
    ASSERT_TRUE(titled.has_value());
    EXPECT_EQ(titled->title, "Heading");

    // A blank selection gives no document, whereas PlainTextReader::document returns an empty one.
    for (const char* blank : {"", "  \n\t \u00A0\n"}) EXPECT_EQ(ReadableDocument::selection(blank), std::nullopt) << blank;
}

}  // namespace PlainTextReaderTests
}  // namespace auren

/*
 * Checks how titles are compared and what rests on that comparison. titleKey folds a title to
 * plain words, titleCores gives the keys of its outer parts when separators cut it, and sameTitle
 * matches two titles through both. plainText uses such a match to avoid showing a title twice, and
 * insertByline to find the line that the author's name belongs under.
 */
#include "AurenContent/Reading/ReadableDocument.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace auren {
namespace ReadableDocumentTitlesTests {

using Section = ReadableDocument::Section;

TEST(ReadableDocumentTitles, KeyFoldsCaseDiacriticsAndWidthAndKeepsWordsOfLettersMarksAndNumbers) {
    // Case, accents and width disappear, and whatever is not a letter, mark or number parts the
    // words, so ", " leaves one space. Half-width and precomposed katakana meet at the same letter
    // because the voicing mark goes as an accent does. A spacing vowel sign must stay, or the word
    // would break in two. The circled digit is kept as it is, not turned into 1.
    const std::pair<std::string, std::string> cases[] = {
        {"The Wind-Up Bird, Vol. 2", "the wind up bird vol 2"},
        {"  the wind up bird vol 2 ", "the wind up bird vol 2"},
        {"\u00C9mile", "emile"},
        {"EMILE", "emile"},
        {"\uFF21\uFF22\uFF23", "abc"},                // full-width letters
        {"\uFF76\uFF9E", "\u30AB"},                   // half-width katakana with its voicing mark
        {"\u30AC", "\u30AB"},                         // the same letter precomposed
        {"Stra\u00DFe", "strasse"},
        {"\u0928\u093F\u0930", "\u0928\u093F\u0930"},  // a spacing vowel sign (Mc) is part of the word
        {"caf\u00E9\u2014bar\u00A0\u2460", "cafe bar \u2460"},  // a circled digit is a number
        {"!!!", ""},
        {"", ""},
    };
    for (const auto& [text, key] : cases) EXPECT_EQ(ReadableDocument::titleKey(text), key) << text;
}

TEST(ReadableDocumentTitles, CoresAreTheLeadingAndTrailingRunsOfPieces) {
    // Three pieces give runs of one and two pieces from either end. The middle piece alone, "the
    // start", is not a core, and neither is the whole title.
    EXPECT_EQ(ReadableDocument::titleCores("Chapter One | The Start \u2014 A Novel"),
              (std::set<std::string>{"chapter one", "chapter one the start", "a novel", "the start a novel"}));
    EXPECT_EQ(ReadableDocument::titleCores("Home | News | Today"),
              (std::set<std::string>{"home", "home news", "today", "news today"}));
    EXPECT_EQ(ReadableDocument::titleCores("Site || Page"), (std::set<std::string>{"site", "page"}));
    EXPECT_EQ(ReadableDocument::titleCores("A :: B \u00BB C \u00AB D"),
              (std::set<std::string>{"a", "a b", "a b c", "d", "c d", "b c d"}));
    // Five pieces give eight cores, four from each end, and the different separators all cut
    // alike.
    EXPECT_EQ(ReadableDocument::titleCores("x \u00B7 y \u2022 z \u2013 w - v"),
              (std::set<std::string>{"x", "x y", "x y z", "x y z w", "v", "w v", "z w v", "y z w v"}));
    // Empty pieces count, but give no key.
    EXPECT_EQ(ReadableDocument::titleCores(" | Name"), (std::set<std::string>{"name"}));
    // A separator needs spaces on both sides, so a tight bar, dash or hyphen does not cut. An
    // uncut title has no cores at all, not itself as the only one.
    const char* uncut[] = {"No separators here", "Well-known|tight", "A\u2014B", ""};
    for (const char* text : uncut) EXPECT_TRUE(ReadableDocument::titleCores(text).empty()) << text;
}

TEST(ReadableDocumentTitles, SameTitleMatchesKeysAndCoresButNoEmptyKeyOrMiddlePiece) {
    // Two titles are the same if their keys are equal or the key of one is a core of the other.
    // Cores are not compared with each other: "News | Site" and "Site | Other" share the core
    // "site" and still differ. An empty key matches nothing, so "!!!" is not even the same as
    // itself.
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"\u00C9mile", "EMILE", true},
        {"\uFF21\uFF22\uFF23", "abc", true},
        {"A Novel", "Chapter One | The Start \u2014 A Novel", true},
        {"Chapter One | The Start \u2014 A Novel", "a novel", true},
        {"Chapter One | The Start \u2014 A Novel", "The Start", false},
        {"Home | News | Today", "News", false},
        {"Home | News | Today", "Home News", true},
        {"News | Site", "Site | Other", false},
        {"!!!", "!!!", false},
        {"", "", false},
        {"", "Title", false},
        {"Title", "Other", false},
    };
    for (const auto& [a, b, same] : cases) {
        // Both orders are checked, since the answer must not depend on which title comes first.
        EXPECT_EQ(ReadableDocument::sameTitle(a, b), same) << a << " / " << b;
        EXPECT_EQ(ReadableDocument::sameTitle(b, a), same) << b << " / " << a;
    }
}

TEST(ReadableDocumentTitles, PlainTextShowsTheTitleOnceThenHeadingsAndParagraphs) {
    // "The Book" is a core of the heading "The Book | Site", so the heading stands for the title
    // and the title gets no line of its own. Had they differed, the title would come first, as in
    // the next case.
    const ReadableDocument repeated("The Book", std::nullopt, std::nullopt,
                                    {Section("The Book | Site", 1, {"One.", "Two."}), Section("Next", 2, {"Three."})});
    EXPECT_EQ(repeated.plainText(), "The Book | Site\n\nOne.\n\nTwo.\n\nNext\n\nThree.");

    const ReadableDocument titled("Title", std::nullopt, std::nullopt, {Section(std::nullopt, 0, {"Body."})});
    EXPECT_EQ(titled.plainText(), "Title\n\nBody.");

    // Without sections the title stands alone, with no blank line after it.
    EXPECT_EQ(ReadableDocument("Only", std::nullopt, std::nullopt, {}).plainText(), "Only");
    EXPECT_EQ(ReadableDocument().plainText(), "");
}

// A document of one headed section with these paragraphs.
ReadableDocument headedDocument(std::optional<std::string> title, std::string heading,
                                std::vector<std::string> paragraphs) {
    return ReadableDocument(std::move(title), std::nullopt, std::nullopt,
                            {Section(std::move(heading), 1, std::move(paragraphs)), Section("Later", 2, {"More."})});
}

TEST(ReadableDocumentTitles, BylineIsLeftOutWhenTheFirstFourLinesNameTheAuthor) {
    // The heading and three paragraphs are the four lines searched.
    const std::vector<std::string> third = {"First.", "Second.", "Words by Jane Doe, edited.", "Fourth."};
    // The name is in the third paragraph, which is the fourth and last line searched once the
    // heading is counted. It may stand in the middle of a sentence.
    ReadableDocument shown = headedDocument("The Book", "The Book", third);
    const ReadableDocument before = shown;
    shown.insertByline("By Jane Doe");
    EXPECT_EQ(shown, before);

    // "Jane Doerr" holds the letters but not the name as words.
    ReadableDocument partial = headedDocument("The Book", "The Book", {"Jane Doerr wrote it."});
    partial.insertByline("By Jane Doe");
    EXPECT_EQ(partial.sections[0].paragraphs.front(), "By Jane Doe");

    // The name in the fifth or sixth line is past the lines searched.
    for (const std::vector<std::string>& paragraphs : {std::vector<std::string>{"1.", "2.", "3.", "Jane Doe."},
                                                       std::vector<std::string>{"1.", "2.", "3.", "4.", "Jane Doe."}}) {
        // The heading is line one, so the fourth paragraph is line five and the fifth is line six.
        // The name goes unnoticed there, and the byline is added at the top although the author is
        // named further down.
        ReadableDocument late = headedDocument("The Book", "The Book", paragraphs);
        late.insertByline("By Jane Doe");
        std::vector<std::string> expected = paragraphs;
        expected.insert(expected.begin(), "By Jane Doe");
        EXPECT_EQ(late.sections[0].paragraphs, expected);
    }
    // Lines of the first four sections only, and headings count as lines.
    ReadableDocument sections("The Book", std::nullopt, std::nullopt,
                              {Section("The Book", 1, {}), Section("A", 2, {}), Section("B", 2, {}),
                               Section("C", 2, {}), Section("Jane Doe", 2, {})});
    // Four headings without paragraphs use up the four lines, and the name waits in the fifth
    // section. The byline goes into the first section, under the heading that matches the title,
    // although it had no paragraphs.
    sections.insertByline("By Jane Doe");
    EXPECT_EQ(sections.sections[0].paragraphs, (std::vector<std::string>{"By Jane Doe"}));

    ReadableDocument absent = headedDocument("The Book", "The Book", {"x"});
    const ReadableDocument unchanged = absent;
    // Without a byline the document must stay exactly as it was, with no empty paragraph or
    // section added.
    absent.insertByline(std::nullopt);
    EXPECT_EQ(absent, unchanged);
}

TEST(ReadableDocumentTitles, BylineGoesUnderTheTitleLineOrInASectionOfItsOwn) {
    // With no document title to compare, the first heading is taken as the title line and the
    // byline goes beneath it.
    ReadableDocument untitled = headedDocument(std::nullopt, "Heading", {"Body."});
    untitled.insertByline("By  Ann");
    EXPECT_EQ(untitled.sections[0].paragraphs, (std::vector<std::string>{"By  Ann", "Body."}));  // not cleaned

    // "Chapter 1" is not the title, and a byline beneath it would seem to belong to that chapter.
    // It gets a headless section in front instead, which takes the count from two to three.
    ReadableDocument differing = headedDocument("The Book", "Chapter 1", {"Body."});
    differing.insertByline("By Ann");
    ASSERT_EQ(differing.sections.size(), 3u);
    EXPECT_EQ(differing.sections[0], Section(std::nullopt, 0, {"By Ann"}));
    EXPECT_EQ(differing.sections[1].paragraphs, (std::vector<std::string>{"Body."}));

    // A headless section can start with the title as a paragraph. "THE BOOK" matches through its
    // key despite the capitals, so the byline goes second, between title and body.
    ReadableDocument titleLine("The Book", std::nullopt, std::nullopt, {Section(std::nullopt, 0, {"THE BOOK", "Body."})});
    titleLine.insertByline("By Ann");
    EXPECT_EQ(titleLine.sections[0].paragraphs, (std::vector<std::string>{"THE BOOK", "By Ann", "Body."}));

    // Here the first paragraph is not the title, so the byline is not merged into the existing
    // headless section but gets its own before it.
    ReadableDocument otherLine("The Book", std::nullopt, std::nullopt, {Section(std::nullopt, 0, {"Body."})});
    otherLine.insertByline("By Ann");
    EXPECT_EQ(otherLine.sections.front(), Section(std::nullopt, 0, {"By Ann"}));

    // An empty document has no section to hold the byline, so one is created.
    ReadableDocument empty;
    empty.insertByline("By Ann");
    EXPECT_EQ(empty.sections, (std::vector<Section>{Section(std::nullopt, 0, {"By Ann"})}));
}

}  // namespace ReadableDocumentTitlesTests
}  // namespace auren

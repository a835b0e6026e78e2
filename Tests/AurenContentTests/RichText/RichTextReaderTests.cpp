/*
 * Runs small styled texts through RichTextReader::document and checks which paragraphs become
 * headings, which stay plain, and where title and author come from. The helper sized builds a
 * one-run paragraph, body a long 12 point one that sets the dominant size, and read wraps
 * paragraphs into a StyledText and calls the reader. The tests then look at the sections: a
 * heading opens one, and the paragraphs after it collect there until the next heading.
 */
#include "AurenContent/RichText/RichTextReader.hpp"

#include <gtest/gtest.h>

namespace auren {
namespace RichTextReaderTests {

using Paragraph = StyledText::Paragraph;
using TextRun = StyledText::Run;
using Section = ReadableDocument::Section;

// Sets neither a header level nor a list marker, so only size, weight and wording can decide what
// becomes of the paragraph.
Paragraph sized(std::string text, double points, bool bold = false) {
    return Paragraph{.runs = {TextRun{.text = std::move(text), .pointSize = points, .bold = bold}}};
}

// Body text set in 12 points, far more of it than of any other size.
Paragraph body() { return sized("This body paragraph is set in the size most of the document uses.", 12); }

// Passes no author; the author test calls the reader directly.
ReadableDocument read(std::vector<Paragraph> paragraphs, std::optional<std::string> title = std::nullopt) {
    return RichTextReader::document(StyledText{.paragraphs = {paragraphs.begin(), paragraphs.end()}}, title, std::nullopt);
}

TEST(RichTextReader, SizesAndWeightsAgainstTheBodySizeMakeHeadings) {
    struct Case {
        const char* name;
        Paragraph candidate;
        std::int64_t level;  // 0: a paragraph
    };
    // Bold at body size makes a heading only if it covers the whole paragraph; here the second run
    // is regular.
    Paragraph mixed{.runs = {TextRun{.text = "One ", .pointSize = 12, .bold = true},
                             TextRun{.text = "bold word", .pointSize = 12, .bold = false}}};
    // The second run states no size or weight, which is enough to keep the paragraph from being a
    // heading.
    Paragraph boldWithoutFont{.runs = {TextRun{.text = "Bold ", .pointSize = 12, .bold = true}, TextRun{.text = "rest"}}};
    // Against 12 points, 18 is a ratio of 1.5 and gives level 1, 14 is about 1.17 and gives level
    // 2, and 13 is about 1.08 and gives none. A closing colon or a list marker, typed into the
    // text or set as listMarker, overrules even 18 points.
    const Case cases[] = {
        {"18 pt title-like", sized("Chapter One", 18), 1},
        {"14 pt", sized("A Section", 14), 2},
        {"12 pt bold", sized("Bold Heading", 12, true), 2},
        {"13 pt regular", sized("Barely Larger", 13), 0},
        {"18 pt ending with a colon", sized("Ingredients:", 18), 0},
        {"one bold word among regular ones", mixed, 0},
        {"a run without a font", boldWithoutFont, 0},
        {"18 pt tab, marker, tab", sized("\t1.\tFirst", 18), 0},
        {"a listed 18 pt item", Paragraph{.runs = sized("Big Item", 18).runs, .listMarker = "\u2022"}, 0},
    };
    for (const Case& item : cases) {
        // The body paragraph in front already opens a headless section, so a heading shows as a
        // second section and a plain candidate as the middle one of three paragraphs.
        const ReadableDocument document = read({body(), item.candidate, body()});
        if (item.level == 0) {
            ASSERT_EQ(document.sections.size(), 1u) << item.name;
            EXPECT_EQ(document.sections[0].paragraphs.size(), 3u) << item.name;
        } else {
            ASSERT_EQ(document.sections.size(), 2u) << item.name;
            EXPECT_EQ(document.sections[1].level, item.level) << item.name;
        }
    }
}

TEST(RichTextReader, HeaderLevelsMakeHeadingsWhateverTheirTextAndWithoutAnySizes) {
    Paragraph long3{.runs = {TextRun{.text = "A heading that is long and ends with a full stop, as a sentence would."}},
                    .headerLevel = 3};
    // A level above 6 is lowered to 6, as the second section below shows.
    Paragraph deep{.runs = {TextRun{.text = "Deep"}}, .headerLevel = 8};
    // With no sizes in the document there is nothing to compare with, so this stays a paragraph
    // under the heading before it.
    Paragraph large{.runs = {TextRun{.text = "Looks Like A Title"}}};
    const ReadableDocument document = read({long3, large, deep});
    ASSERT_EQ(document.sections.size(), 2u);
    EXPECT_EQ(document.sections[0], Section(long3.text(), 3, {"Looks Like A Title"}));
    EXPECT_EQ(document.sections[1], Section("Deep", 6, {}));
    EXPECT_EQ(document.title, std::nullopt);
}

TEST(RichTextReader, ListItemsGetTheirMarkersInFrontUnlessTheyCarryThem) {
    // Each case is text, marker, expected paragraph. Bullets are left out, a bare "A" gains a full
    // stop, and "(1) First" counts as carrying "1." although the punctuation differs. Text and
    // marker are both trimmed, so "  First  " with " 2. " gives "2. First".
    const std::pair<std::pair<const char*, const char*>, const char*> cases[] = {
        {{"First", "1."}, "1. First"},
        {{"1. First", "1."}, "1. First"},
        {{"(1) First", "1."}, "(1) First"},
        {{"First", "\u2022"}, "First"},
        {{"First", "-"}, "First"},
        {{"First", "a)"}, "a) First"},
        {{"First", "A"}, "A. First"},
        {{"  First  ", " 2. "}, "2. First"},
        {{"First", ""}, "First"},
    };
    for (const auto& [input, expected] : cases) {
        Paragraph item{.runs = {TextRun{.text = input.first}}, .listMarker = input.second};
        const ReadableDocument document = read({item});
        ASSERT_EQ(document.sections.size(), 1u) << input.first << " / " << input.second;
        EXPECT_EQ(document.sections[0].paragraphs, std::vector<std::string>{expected})
            << input.first << " / " << input.second;
    }
}

TEST(RichTextReader, TitlesComeFromThePropertyElseAFirstLevelOneHeading) {
    Paragraph chapter{.runs = {TextRun{.text = "Chapter\nOne"}}, .headerLevel = 1};
    Paragraph section{.runs = {TextRun{.text = "Part"}}, .headerLevel = 2};
    Paragraph text{.runs = {TextRun{.text = "Before any heading."}}};
    Paragraph blank{.runs = {TextRun{.text = " \t "}}, .headerLevel = 1};

    EXPECT_EQ(read({chapter, text}, "  The Book \n").title, "The Book");
    // A blank property counts as no title, and the blank level 1 paragraph is dropped before
    // headings are considered, so the chapter comes first. Its line break becomes a space.
    const ReadableDocument blankTitle = read({blank, chapter, text}, "   ");
    EXPECT_EQ(blankTitle.title, "Chapter One");
    EXPECT_EQ(blankTitle.sections[0], Section("Chapter One", 1, {"Before any heading."}));
    // The first heading has level 2, so the level 1 heading after it is not taken as the title.
    EXPECT_EQ(read({section, chapter}).title, std::nullopt);

    // Text in front of the chapter makes a headless section of level 0 come first, which also
    // rules the chapter out as title.
    const ReadableDocument headless = read({text, chapter});
    EXPECT_EQ(headless.title, std::nullopt);
    ASSERT_EQ(headless.sections.size(), 2u);
    EXPECT_EQ(headless.sections[0], Section(std::nullopt, 0, {"Before any heading."}));
}

TEST(RichTextReader, AuthorPassesAndBlankParagraphsAreDropped) {
    // A no-break space counts as white space, and a paragraph without runs counts as blank.
    // Neither leaves even a headless section behind.
    const StyledText text{.paragraphs = {Paragraph{.runs = {TextRun{.text = "\n \u00A0"}}}, Paragraph{}}};
    const ReadableDocument document = RichTextReader::document(text, std::nullopt, "Ann Author");
    EXPECT_TRUE(document.sections.empty());
    EXPECT_EQ(document.author, "Ann Author");
}

}  // namespace RichTextReaderTests
}  // namespace auren

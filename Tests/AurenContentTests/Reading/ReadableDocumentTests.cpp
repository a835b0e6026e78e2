/*
 * Checks the document model: text cleaning, the two ways of building sections, and the JSON form.
 * The Builder cleans headings and paragraphs as they arrive, and the document constructor cleans
 * sections handed to it complete. The Section constructor corrects only the level and leaves its
 * texts alone. Decoding from JSON does neither, so stored values come back as they were written,
 * while a missing or mistyped body is refused.
 */
#include "AurenContent/Reading/ReadableDocument.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenContent/Reading/ReadableDocumentBuilder.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONDecodingError.hpp"

namespace auren {
namespace ReadableDocumentTests {

using Section = ReadableDocument::Section;

// Cleaning reduces each run of spaces, tabs and no-break spaces to one space, and each run of line
// breaks, with the blanks around it, to one line feed. Nothing remains at the edges. As no blank
// line survives, text must be split into paragraphs before it is cleaned.
TEST(ReadableDocument, CleansBlanksAndLineBreaksAndReportsEmptyTextAsAbsent) {
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {" \t  ", std::nullopt},
        {"\n \r\n\t\u2028 \u2029\v\f\u0085", std::nullopt},
        {"  a\u00A0 \t b  ", "a b"},
        {"a\r\n\r\nb", "a\nb"},
        {"a\u2028b", "a\nb"},
        {"a\u2009b", "a\u2009b"},                   // a thin space is no blank
        {"a\u3000 b", "a\u3000 b"},                  // nor is an ideographic space
        {"\u00A0\u00A0", std::nullopt},
        {" one  two \n\n  three\tfour ", "one two\nthree four"},
        // Texts clean but for one thing, at an edge or inside.
        {"one two\nthree", "one two\nthree"},
        {"one\n", "one"},
        {"\none", "one"},
        {"one \ntwo", "one\ntwo"},
        {"one\n two", "one\ntwo"},
        {"one  two", "one two"},
        {"one two ", "one two"},
        {"\u00e9t\u00e9\u00A0d\u00e9j\u00e0", "\u00e9t\u00e9 d\u00e9j\u00e0"},
        {"one\u0085two\u2029three", "one\ntwo\nthree"},
        {"a\u2014b \u00b7 c", "a\u2014b \u00b7 c"},
    };
    // The absent input gets a readable label in the failure message, since an empty optional
    // cannot be printed as text.
    for (const auto& [text, expected] : cases) EXPECT_EQ(ReadableDocument::clean(text), expected) << text.value_or("(absent)");
}

TEST(ReadableDocument, BuilderCleansHeadingsToOneLineAndHoldsTheirLevels) {
    ReadableDocument::Builder builder;
    // A heading that cleans to nothing opens no section, so paragraphs after it would join the
    // section before.
    builder.heading("", 1);
    builder.heading(" \t\u00A0", 1);
    EXPECT_TRUE(builder.sections.empty());

    // Pairs of given and kept level. With a heading the range is 1 to 6, so 0 and -3 become 1 and
    // 9 becomes 6. Level 0 is left to sections without a heading.
    const std::pair<std::int64_t, std::int64_t> levels[] = {{0, 1}, {-3, 1}, {1, 1}, {4, 4}, {6, 6}, {9, 6}};
    for (const auto& [given, kept] : levels) {
        ReadableDocument::Builder one;
        one.heading("Title", given);
        ASSERT_EQ(one.sections.size(), 1u);
        EXPECT_EQ(one.sections[0].level, kept) << given;
    }

    ReadableDocument::Builder lines;
    // The line feed that clean would keep becomes a space here, because the Builder holds a
    // heading on one line.
    lines.heading(" Two\n  words ", 2);
    EXPECT_EQ(lines.sections, (std::vector<Section>{Section("Two words", 2, {})}));
}

TEST(ReadableDocument, BuilderPutsParagraphsInTheLastSectionOrAHeadlessFirstOne) {
    ReadableDocument::Builder builder;
    // With no section open yet, the first paragraph creates a headless one of level 0.
    builder.paragraph("Before  any heading");
    // A blank paragraph is dropped, and the first section ends up with just one.
    builder.paragraph(" \n ");
    builder.heading("One", 1);
    builder.paragraph("First");
    // The sections form a flat list: level 3 directly after level 1 is kept, and no level 2 is put
    // between them.
    builder.heading("Two", 3);
    builder.paragraph("Second");
    builder.paragraph("Third\u00A0line");
    EXPECT_EQ(builder.sections, (std::vector<Section>{
                                    Section(std::nullopt, 0, {"Before any heading"}),
                                    Section("One", 1, {"First"}),
                                    Section("Two", 3, {"Second", "Third line"}),
                                }));
    // The later level 1 heading does not count, since only the first section is considered.
    EXPECT_EQ(builder.leadingTitle(), std::nullopt);  // a headless section comes first
}

TEST(ReadableDocument, LeadingTitleIsOnlyALevelOneFirstHeading) {
    ReadableDocument::Builder empty;
    EXPECT_EQ(empty.leadingTitle(), std::nullopt);

    ReadableDocument::Builder first;
    first.heading("The Book", 1);
    first.heading("Chapter", 2);
    EXPECT_EQ(first.leadingTitle(), "The Book");

    ReadableDocument::Builder second;
    // Neither section qualifies: the first has the wrong level and the second the wrong place.
    second.heading("Part", 2);
    second.heading("The Book", 1);
    EXPECT_EQ(second.leadingTitle(), std::nullopt);
}

TEST(ReadableDocument, SectionLevelFollowsItsHeading) {
    // Without a heading the level is forced to 0, whatever was given. With one it is held within 1
    // to 6.
    EXPECT_EQ(Section(std::nullopt, 3, {"p"}).level, 0);
    EXPECT_EQ(Section("h", 0, {}).level, 1);
    EXPECT_EQ(Section("h", 7, {}).level, 6);
    EXPECT_EQ(Section("  h  ", 2, {" p "}).heading, "  h  ");  // texts kept as given
}

TEST(ReadableDocument, CleaningConstructorCleansEveryTextAndDropsEmptySections) {
    // The fields are set one by one because the Section constructor would already correct the
    // levels: level 3 without a heading would arrive as 0, and the document constructor would have
    // nothing left to fix.
    std::vector<Section> given(4);
    given[0].heading = std::nullopt;
    given[0].level = 3;
    given[0].paragraphs = {" kept ", "  ", "clean as it is"};
    given[1].heading = " \u00A0 ";
    given[1].level = 2;
    given[1].paragraphs = {"", "\n"};
    given[2].heading = "Head\nline";
    given[2].level = 9;
    given[3].heading = std::nullopt;
    given[3].level = 0;
    // Of the four sections two remain. The second cleans to nothing in heading and paragraphs
    // alike, and the fourth was empty from the start. The third has no paragraphs but survives
    // through its heading, with level 9 lowered to 6.
    const ReadableDocument document(" The\u00A0Title ", "  ", "en ", given);
    EXPECT_EQ(document.title, "The Title");
    EXPECT_EQ(document.author, std::nullopt);
    EXPECT_EQ(document.language, "en");
    EXPECT_EQ(document.sections, (std::vector<Section>{
                                     Section(std::nullopt, 0, {"kept", "clean as it is"}),
                                     Section("Head\nline", 6, {}),  // the constructor keeps the line feed
                                 }));
    EXPECT_FALSE(document.isEmpty());
    // A title alone does not make a document non-empty: it takes a section.
    EXPECT_TRUE(ReadableDocument("Only a title", std::nullopt, std::nullopt, {}).isEmpty());
}

TEST(ReadableDocument, JSONRoundTripsAndDecodesTheValuesAsStored) {
    const ReadableDocument document("Title", "Ann", "fr", {Section(std::nullopt, 0, {"a", "b"}), Section("H", 2, {"c"})});
    // Absent values are left out instead of written as null, as the first section without a
    // "heading" shows. The keys come in alphabetical order, on which the exact comparison below
    // depends.
    const std::string text = AurenJSON::encode(nlohmann::json(document), false);
    EXPECT_EQ(text,
              R"({"author":"Ann","language":"fr","sections":[{"level":0,"paragraphs":["a","b"]},)"
              R"({"heading":"H","level":2,"paragraphs":["c"]}],"title":"Title"})");
    EXPECT_EQ(AurenJSON::decode<ReadableDocument>(text), document);

    // Decoding must not run the cleaning constructors. They would trim " raw  text ", drop the
    // empty paragraph, turn level 9 into 6 and remove the second section, whose level is -1. A
    // null title and a missing author both read as absent.
    const auto stored = AurenJSON::decode<ReadableDocument>(
        R"({"title":null,"sections":[{"heading":" raw  text ","level":9,"paragraphs":["", " x "]},)"
        R"({"level":-1,"paragraphs":[]}]})");
    EXPECT_EQ(stored.title, std::nullopt);
    EXPECT_EQ(stored.author, std::nullopt);
    ASSERT_EQ(stored.sections.size(), 2u);
    EXPECT_EQ(stored.sections[0].heading, " raw  text ");
    EXPECT_EQ(stored.sections[0].level, 9);
    EXPECT_EQ(stored.sections[0].paragraphs, (std::vector<std::string>{"", " x "}));
    EXPECT_EQ(stored.sections[1].level, -1);
}

TEST(ReadableDocument, JSONRefusesAMissingOrMistypedBody) {
    // The sections array is required, and so are the level and paragraphs of each section. A level
    // must be a whole number: neither "1" nor 1.5 is converted. A title may be missing or null,
    // but one of another type is refused.
    const char* refused[] = {
        R"({"title":"T"})",
        R"({"sections":null})",
        R"({"sections":{}})",
        R"({"sections":[{"paragraphs":[]}]})",
        R"({"sections":[{"level":1}]})",
        R"({"sections":[{"level":"1","paragraphs":[]}]})",
        R"({"sections":[{"level":1.5,"paragraphs":[]}]})",
        R"({"sections":[{"level":1,"paragraphs":[1]}]})",
        R"({"title":3,"sections":[]})",
    };
    for (const char* text : refused) EXPECT_THROW(AurenJSON::decode<ReadableDocument>(text), JSONDecodingError) << text;
}

}  // namespace ReadableDocumentTests
}  // namespace auren

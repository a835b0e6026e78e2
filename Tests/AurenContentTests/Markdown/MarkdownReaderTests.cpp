/*
 * Checks how Markdown text becomes a ReadableDocument with a title, an author, a language and
 * sections of paragraphs. The front matter is split off first and its keys fill the document's
 * fields; the rest is parsed block by block into sections. Most tests run a table of cases through
 * document and name the failing case in the message. The last test passes its own parser to reach
 * the plain text fallback.
 */
#include "AurenContent/Markdown/MarkdownReader.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace auren {
namespace MarkdownReaderTests {

using Section = ReadableDocument::Section;
using Text = std::optional<std::string>;

// The expected fields are std::nullopt where the front matter gives no usable value. That differs
// from an empty string, and the comparison tells the two apart.
struct FrontMatterCase {
    const char* what;
    std::string text;
    Text title;
    Text author;
    Text language;
};

TEST(MarkdownReader, FrontMatterNamesTheTitleAuthorAndLanguage) {
    // Starts with a line feed because it follows directly on the closing fence and ends that line.
    // Cases that spell out their own text keep the same heading and paragraph, so one expected
    // section serves the whole table.
    const std::string body = "\n## Part\n\nText.";
    const FrontMatterCase cases[] = {
        {"quotes go, keys are lower-cased", "---\ntitle: \"My Book\"\nAuthor: 'Ann Lee'\nlang: fr\n---" + body,
         "My Book", "Ann Lee", "fr"},
        {"lang beats language", "---\nlang: fr\nlanguage: de\n---" + body, std::nullopt, std::nullopt, "fr"},
        {"lang beats an earlier language", "---\nlanguage: de\nLANG: fr\n---" + body, std::nullopt, std::nullopt, "fr"},
        {"language alone", "---\nlanguage: de\n---" + body, std::nullopt, std::nullopt, "de"},
        {"a repeated key: the last", "---\ntitle: One\ntitle: Two\n---" + body, "Two", std::nullopt, std::nullopt},
        {"a lone quote stays", "---\ntitle: \"\nauthor: '\n---" + body, "\"", "'", std::nullopt},
        {"empty quotes: the line is ignored", "---\ntitle: One\ntitle: \"\"\n---" + body, "One", std::nullopt,
         std::nullopt},
        {"inner quotes stay, unmatched ones too", "---\ntitle:\t\"A \"quoted\" word\"  \nauthor: \"Ann'\n---" + body,
         "A \"quoted\" word", "\"Ann'", std::nullopt},
        {"no colon, empty key or value: ignored", "---\ntitle\n: Nobody\nauthor:\n---" + body, std::nullopt,
         std::nullopt, std::nullopt},
        {"the value keeps its later colons", "---\ntitle: Book 2: The Return\n---" + body, "Book 2: The Return",
         std::nullopt, std::nullopt},
        {"closed by ...", "---\ntitle: Dots\n...\n## Part\n\nText.", "Dots", std::nullopt, std::nullopt},
        {"after a byte-order mark and with CR LF line ends", "\xEF\xBB\xBF---\r\ntitle: Marked\r\n---\r\n## Part\r\n\r\nText.",
         "Marked", std::nullopt, std::nullopt},
    };
    for (const auto& test : cases) {
        const ReadableDocument document = MarkdownReader::document(test.text);
        EXPECT_EQ(document.title, test.title) << test.what;
        EXPECT_EQ(document.author, test.author) << test.what;
        EXPECT_EQ(document.language, test.language) << test.what;
        // A front matter line that leaked into the reading would fail here even if the three
        // fields came out right.
        EXPECT_EQ(document.sections, (std::vector<Section>{Section("Part", 2, {"Text."})})) << test.what;
    }
}

TEST(MarkdownReader, WithoutAnExactClosingFenceTheFirstLinesAreMarkdown) {
    // No closing line at all: the opening rule and the key line are read.
    const ReadableDocument unclosed = MarkdownReader::document("---\ntitle: Kept\n\nText.");
    EXPECT_EQ(unclosed.title, std::nullopt);
    // The opening rule is not read, which leaves two paragraphs. With no heading before them they
    // stand in an untitled section at level 0.
    EXPECT_EQ(unclosed.sections, (std::vector<Section>{Section(std::nullopt, 0, {"title: Kept", "Text."})}));

    // "--- " is no fence: it underlines the key line as a heading.
    const ReadableDocument spaced = MarkdownReader::document("---\ntitle: Kept\n--- \nText.");
    EXPECT_EQ(spaced.title, std::nullopt);
    // In Markdown a line of dashes below text makes that text a level 2 heading. It is not level
    // 1, so it gives the document no title either.
    EXPECT_EQ(spaced.sections, (std::vector<Section>{Section("title: Kept", 2, {"Text."})}));

    // Only a text that starts with the fence has front matter.
    const MarkdownReader::FrontMatter late = MarkdownReader::splitFrontMatter("\n---\ntitle: X\n---\n");
    // A single line feed before the fence is enough: no values are taken and the body is the whole
    // text, unchanged.
    EXPECT_TRUE(late.values.empty());
    EXPECT_EQ(late.body, "\n---\ntitle: X\n---\n");

    const MarkdownReader::FrontMatter split =
        MarkdownReader::splitFrontMatter("---\nTitle: X\nkeywords: a, b\n---\n\nBody\n");
    // Keys other than title, author and language are kept as well. The body starts right after the
    // closing fence's line feed, so the blank line that follows is still part of it.
    EXPECT_EQ(split.values, (std::map<std::string, std::string>{{"keywords", "a, b"}, {"title", "X"}}));
    EXPECT_EQ(split.body, "\nBody\n");
    // A closing fence at the very end, without a line feed, still closes the front matter and
    // leaves an empty body.
    EXPECT_EQ(MarkdownReader::splitFrontMatter("---\ntitle: X\n---").body, "");
}

// The whole list is compared, in order. An empty list means no section at all, as for a text with
// nothing but code, not one section without paragraphs.
struct BlocksCase {
    const char* what;
    std::string markdown;
    std::vector<Section> sections;
};

TEST(MarkdownReader, BlocksBecomeSectionsAndParagraphs) {
    // Some cases carry a second rule. Items written 3. and 3. are read as 3 and 4, since Markdown
    // counts on from the first number. The table row with an empty second cell gives "x y" with no
    // separator after it. A heading with nothing below it keeps its section, with no paragraphs.
    const BlocksCase cases[] = {
        {"a paragraph before any heading", "Intro.\n\n# Title\n\nText.",
         {Section(std::nullopt, 0, {"Intro."}), Section("Title", 1, {"Text."})}},
        {"numbered items", "1. First\n2. Second", {Section(std::nullopt, 0, {"1. First", "2. Second"})}},
        {"the parser's ordinals", "3. Three\n3. Four", {Section(std::nullopt, 0, {"3. Three", "4. Four"})}},
        {"an item's second paragraph has no number", "1. First\n\n   More of it.\n2. Second",
         {Section(std::nullopt, 0, {"1. First", "More of it.", "2. Second"})}},
        {"bullets are bare, also inside a numbered item", "1. Outer\n   - inner\n   - other\n2. Next\n\n- Loose",
         {Section(std::nullopt, 0, {"1. Outer", "inner", "other", "2. Next", "Loose"})}},
        {"table rows, the header row too", "| a | b |\n|---|---|\n| 1 | 2 |\n| *x* y | |",
         {Section(std::nullopt, 0, {"a; b", "1; 2", "x y"})}},
        {"inline spans join without spaces",
         "Some *em*, **strong**, ~~gone~~, a [link](http://x.org) and `code`: https://x.org/a.",
         {Section(std::nullopt, 0, {"Some em, strong, gone, a link and code: https://x.org/a."})}},
        {"images are not read", "Look ![a chart](a.png) here.\n\n![alone](b.png)\n\n[![badge](c.svg)](http://x)",
         {Section(std::nullopt, 0, {"Look here."})}},
        {"code blocks and rules are not read", "Text.\n\n```\nfenced\n```\n\n    indented\n\n---\n\n***\n\nEnd.",
         {Section(std::nullopt, 0, {"Text.", "End."})}},
        {"nor inside a list item or a quote",
         "- Item\n\n  ```\n  code\n  ```\n\n  ***\n\n> Quoted.\n>\n>     code\n>\n> ---",
         {Section(std::nullopt, 0, {"Item", "Quoted."})}},
        {"a heading's line breaks become spaces", "Line one\nLine two\n===\n\nLine three\\\nLine four\n---",
         {Section("Line one Line two", 1, {}), Section("Line three Line four", 2, {})}},
        {"a hard break stays in a paragraph, a soft one is a space", "One\ntwo.\\\nThree.",
         {Section(std::nullopt, 0, {"One two.\nThree."})}},
        {"entities are decoded, unknown ones kept",
         "Caf&eacute; &amp; cr&#232;me &#x263A; &apos;&bogus;&#0;",
         {Section(std::nullopt, 0, {"Caf\u00e9 & cr\u00e8me \u263a '&bogus;\ufffd"})}},
        {"raw HTML tags are not read", "Text <span class=\"x\">inside</span> here.<br>",
         {Section(std::nullopt, 0, {"Text inside here."})}},
        {"paragraphs left blank are dropped", "&nbsp;\n\n# H\n\n&nbsp;\n\nText.", {Section("H", 1, {"Text."})}},
        {"front matter and a code block", "---\ntitle: T\n---\n```\ncode\n```\n", {}},
        {"nothing", "", {}},
    };
    for (const auto& test : cases)
        EXPECT_EQ(MarkdownReader::document(test.markdown).sections, test.sections) << test.what;
}

TEST(MarkdownReader, OnlyALevelOneFirstHeadingIsTheTitle) {
    // The first block that leaves something to read decides. Images, blank paragraphs and empty
    // headings are passed over, while a paragraph in first place rules out a later level 1
    // heading. A title key in the front matter goes before any heading.
    const std::pair<std::string, Text> cases[] = {
        {"# The Title\n\nText.\n\n# Another", "The Title"},
        {"Text.\n\n# Later", std::nullopt},
        {"## Second Level\n\nText.", std::nullopt},
        {"![image](a.png)\n\n# After An Image", "After An Image"},
        {"&nbsp;\n\n# After A Blank Paragraph", "After A Blank Paragraph"},
        {"#\n\n# After An Empty Heading", "After An Empty Heading"},
        {"---\ntitle: Given\n---\n# Heading", "Given"},
        {"---\ntitle: \"  \"\n---\n# Heading", std::nullopt},  // a blank title is still the front matter's
    };
    for (const auto& [markdown, title] : cases) EXPECT_EQ(MarkdownReader::document(markdown).title, title) << markdown;
}

TEST(MarkdownReader, AFailingParserGivesThePlainTextReading) {
    // It fails after it has handed over a block, which is dropped.
    const MarkdownReader::BlockParse failing = [](std::string_view, const MarkdownReader::BlockVisit& visit) {
        // Shows that a partial result is not mixed into the fallback: this text is in none of the
        // sections expected below.
        visit(MarkdownReader::Block{.identity = 1, .text = "Dropped."});
        return false;
    };
    // The plain text reading takes the first line as title and level 1 heading. The second
    // paragraph keeps its # sign, which a Markdown reading would have turned into a heading.
    const std::string body = "Plain Title\n\n# not a heading";

    const ReadableDocument plain = MarkdownReader::document("---\nauthor: Ann\nlang: fr\n---\n" + body, failing);
    EXPECT_EQ(plain.title, "Plain Title");
    EXPECT_EQ(plain.author, "Ann");
    // Of the front matter, the author survives the fallback but the language does not, although
    // lang was given.
    EXPECT_EQ(plain.language, std::nullopt);
    EXPECT_EQ(plain.sections, (std::vector<Section>{Section("Plain Title", 1, {"# not a heading"})}));

    // A title from the front matter goes before the first line of the plain text.
    EXPECT_EQ(MarkdownReader::document("---\ntitle: Given\n---\n" + body, failing).title, "Given");
}

}  // namespace MarkdownReaderTests
}  // namespace auren

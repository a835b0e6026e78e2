/*
 * Checks how raw page blocks become a WebArticle and how the article is read back as a document,
 * spoken text, word count and address. Assembly cleans the texts, drops noise blocks, fills a
 * missing title from the address, removes a first heading that repeats the title and makes empty
 * optional texts absent. The constructor only cleans the texts, and separate tests keep the two
 * paths apart. The helper assembled supplies a default title and address, so a case states just
 * what it varies.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenContent/Web/WebArticle.hpp"

namespace auren {
namespace WebArticleTests {

using Block = WebArticle::Block;

// A raw block is a level and a text. Byline, site name and language are left unset.
WebArticle assembled(std::vector<WebArticle::RawBlock> raw, std::optional<std::string> title = "Title",
                     std::string url = "https://example.org/post") {
    return WebArticle::assemble({.url = WebURL(std::move(url)), .title = std::move(title), .raw = std::move(raw)});
}

TEST(WebArticleSanitized, CollapsesWhiteSpaceAndDropsInvisibleCharacters) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // In the first case the zero width space goes without leaving a gap, tab, line break and space
    // shrink to one space, and both ends are trimmed, which gives "a b c".
    const std::vector<Case> cases = {
        {"  a\u200B b\t\n c  ", "a b c"},
        {"a\u200Bb", "ab"},
        {"\uFEFF\u200D\uFEFF", ""},
        {"", ""},
        {" \t\r\n\u0085\u00A0\u2028 ", ""},
        // A run of white space interrupted by dropped characters is one space.
        {"a \u200B \u0007 b", "a b"},
        // Controls that are white space count as white space.
        {"a\u0085b\rc", "a b c"},
        // Noncharacters and other controls go; ordinary text stays.
        {"x\uFDD0\uFFFF\u0001y", "xy"},
        {"caf\u00E9 \U0001F517", "caf\u00E9 \U0001F517"},
    };
    for (const Case& c : cases) EXPECT_EQ(WebArticle::sanitized(c.text), c.expected) << c.text;
}

TEST(WebArticleAssemble, DropsEmptyBracketAndNoiseBlocks) {
    struct Case {
        std::string text;
        bool kept;
    };
    // A block of bracket groups goes when each group holds at most 22 characters and only
    // separators such as commas, semicolons or dashes stand between them; the word "and" is enough
    // to keep it. Noise marks must match the whole block, in any letter case, so "Permalink" goes
    // while "Permalinks" and "#1" stay.
    const std::vector<Case> cases = {
        {"[12]", false},
        {"[1], [2]", false},
        {"[1] \u2013 [2]", false},
        {"[a];[b] \u2014 [c]-[d]", false},
        {" [ 3 ] ", false},
        {"[12345678901234567890123]", true},  // 23 characters between the brackets
        {"[1234567890123456789012]", false},  // 22
        {"[1] and [2]", true},
        {"Permalink", false},
        {"PERMALINK", false},
        {"pErMaLiNk", false},
        {" \u00B6 ", false},
        {"\U0001F517", false},
        {"\U0001F517\uFE0F", false},
        {"* * *", false},
        {"\u00B7 \u00B7 \u00B7", false},
        {"\u2767", false},
        {"\u200B", false},
        {"#1", true},
        {"Permalinks", true},
    };
    for (const Case& c : cases) {
        // The block in front is ordinary text that stays, so a count of 2 or 1 tells what happened
        // to the case's own block.
        const WebArticle article = assembled({{0, "Before"}, {0, c.text}});
        EXPECT_EQ(article.blocks.size(), c.kept ? 2u : 1u) << c.text;
    }
}

TEST(WebArticleAssemble, MakesHeadingsOfLevelsOneToSixOnly) {
    // Levels outside 1 to 6 are not moved to the nearest heading level: 7, 0 and -1 all become
    // paragraphs, in their original order.
    const WebArticle article = assembled({{7, "seven"}, {0, "zero"}, {3, "three"}, {-1, "minus"}, {6, "six"}, {1, "one"}});
    const std::vector<Block> expected = {Block::paragraph("seven"), Block::paragraph("zero"), Block::heading(3, "three"),
                                         Block::paragraph("minus"), Block::heading(6, "six"),  Block::heading(1, "one")};
    EXPECT_EQ(article.blocks, expected);
}

TEST(WebArticleAssemble, FillsAMissingTitleFromTheAddress) {
    struct Case {
        std::optional<std::string> title;
        std::string url;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {std::nullopt, "https://news.example.org/a?b#c", "news.example.org"},
        {" \t ", "https://user@news.example.org:8443/", "news.example.org"},
        {std::nullopt, "https://[::1]:8080/x", "::1"},
        {std::nullopt, "about:blank", "about:blank"},
        {std::nullopt, "file:///tmp/page.html", "file:///tmp/page.html"},
        {"  A  Title ", "https://example.org/", "A Title"},
    };
    for (const Case& c : cases) EXPECT_EQ(assembled({}, c.title, c.url).title, c.expected) << c.url;
}

TEST(WebArticleAssemble, RemovesOnlyAFirstHeadingThatNamesTheTitle) {
    // The comparison ignores letter case. The heading's level does not matter either, as the level
    // 2 heading in the last check shows.
    EXPECT_EQ(assembled({{1, "THE title"}, {0, "Body"}}, "The Title").blocks,
              std::vector<Block>{Block::paragraph("Body")});
    // Only the first block is looked at, once.
    EXPECT_EQ(assembled({{1, "The Title"}, {2, "The Title"}, {0, "Body"}}, "The Title").blocks,
              (std::vector<Block>{Block::heading(2, "The Title"), Block::paragraph("Body")}));
    EXPECT_EQ(assembled({{0, "Intro"}, {1, "The Title"}}, "The Title").blocks,
              (std::vector<Block>{Block::paragraph("Intro"), Block::heading(1, "The Title")}));
    // A first paragraph equal to the title stays.
    EXPECT_EQ(assembled({{0, "The Title"}}, "The Title").blocks, std::vector<Block>{Block::paragraph("The Title")});
    // A heading left after the noise marks went is the first block.
    EXPECT_EQ(assembled({{0, "[1]"}, {2, "the title"}}, "The Title").blocks, std::vector<Block>{});
}

TEST(WebArticleAssemble, MakesEmptyOptionalsAbsent) {
    // Emptiness is judged after cleaning: the byline holds only spaces and a zero width space, so
    // it becomes absent, while the language merely loses its surrounding white space.
    const WebArticle article = WebArticle::assemble({.url = WebURL("https://example.org/"),
                                                     .title = "T",
                                                     .byline = " \u200B ",
                                                     .siteName = "",
                                                     .language = " en\u00A0"});
    EXPECT_EQ(article.byline, std::nullopt);
    EXPECT_EQ(article.siteName, std::nullopt);
    EXPECT_EQ(article.language, "en");
}

TEST(WebArticleInit, SanitisesEveryTextAndKeepsEmptyOptionals) {
    // The constructor applies none of the assembly rules: level 9 stays a heading, the empty
    // paragraph stays a block, and an empty byline remains distinct from an absent one.
    const WebArticle article(WebURL("https://example.org/"), " A\tB ", "", std::nullopt, " fr ",
                             {Block::heading(9, " H\u200B "), Block::paragraph("")});
    EXPECT_EQ(article.title, "A B");
    EXPECT_EQ(article.byline, "");
    EXPECT_EQ(article.siteName, std::nullopt);
    EXPECT_EQ(article.language, "fr");
    EXPECT_EQ(article.blocks, (std::vector<Block>{Block::heading(9, "H"), Block::paragraph("")}));
}

TEST(WebArticleDocument, StartsWithAHeadlessSectionAndTakesTheBylineName) {
    // The byline has two spaces, which the constructor reduces to one before document() strips the
    // "By". The article is not const because the loop below changes its byline.
    WebArticle article(WebURL("https://example.org/"), "Title", "By  Jane Doe", std::nullopt, "en",
                       {Block::paragraph("Lead."), Block::heading(2, "Part"), Block::paragraph("Body.")});
    ReadableDocument document = article.document();
    EXPECT_EQ(document.title, "Title");
    EXPECT_EQ(document.author, "Jane Doe");
    EXPECT_EQ(document.language, "en");
    ASSERT_EQ(document.sections.size(), 2u);
    EXPECT_EQ(document.sections[0], ReadableDocument::Section(std::nullopt, 0, {"Lead."}));
    EXPECT_EQ(document.sections[1], ReadableDocument::Section("Part", 2, {"Body."}));

    struct Case {
        std::optional<std::string> byline;
        std::optional<std::string> author;
    };
    // "By" is removed in any letter case, but only as a word of its own, so "Byron" is untouched.
    // When nothing follows it, the author is absent rather than empty.
    const std::vector<Case> cases = {
        {"Byron", "Byron"}, {"by jane", "jane"}, {"BY Jane", "Jane"}, {"By ", std::nullopt}, {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // Assigning the field goes round the constructor's cleaning, so "By " reaches document()
        // with its trailing space.
        article.byline = c.byline;
        EXPECT_EQ(article.document().author, c.author) << c.byline.value_or("(none)");
    }
}

TEST(WebArticleDocument, SpokenTextReadsTheDocument) {
    const WebArticle article = assembled({{0, "First paragraph."}, {2, "Part"}, {0, "Second."}}, "Title");
    const std::string spoken = article.spokenText();
    // Positions are compared instead of the full text, which leaves the wording between the parts
    // open.
    EXPECT_NE(spoken.find("Title"), std::string::npos);
    EXPECT_LT(spoken.find("First paragraph."), spoken.find("Part"));
    EXPECT_LT(spoken.find("Part"), spoken.find("Second."));
}

TEST(WebArticleWords, CountsWordSegmentsOnly) {
    // The default title is set here, so a count of zero also shows that title words are not
    // counted.
    EXPECT_EQ(assembled({}).wordCount(), 0);
    EXPECT_EQ(assembled({{0, "\u2014 !!! ... ?"}}).wordCount(), 0);
    // Hello, world, it's and 2024 make four, l'été and arrive two more. An apostrophe does not
    // split a word, and a number counts as one.
    EXPECT_EQ(assembled({{0, "Hello, world: it's 2024."}, {2, "l'\u00E9t\u00E9 arrive"}}).wordCount(), 6);
}

TEST(WebArticleAddress, IsTheSanitisedAbsoluteString) {
    // The percent escape stays as written; only the invisible character at the end is removed.
    EXPECT_EQ(assembled({}, "T", "https://example.org/a%20b\u200B").address(), "https://example.org/a%20b");
}

}  // namespace WebArticleTests
}  // namespace auren

/*
 * Checks the way from raw page text to paragraphs: pages are cut into lines, repeated heads, feet
 * and page numbers are removed, and the remaining lines are joined across page breaks. The keys
 * tested first decide which edge lines of different pages count as the same. bookWith builds
 * ten-page books whose body lines all differ, so that only the edges a test supplies can repeat.
 */
#include "AurenContent/PDF/PDFPageCleanup.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace auren {
namespace PDFPageCleanupTests {

using namespace PDFReader;
using Pages = std::vector<PageLines>;

TEST(PDFPageCleanup, PagesAreCutIntoTrimmedLines) {
    EXPECT_EQ(lines("a\r\nb\rc"), lines("a\nb\nc"));
    // Blank lines at either end of the page go, but a blank line between two texts stays, since it
    // later separates paragraphs.
    EXPECT_EQ(lines("\n\n  one \t\n\n two\n\n"), (PageLines{"one", "", "two"}));
    EXPECT_EQ(lines(" \n\t\n "), PageLines{});
    EXPECT_EQ(lines("a\u00A0\n"), PageLines{"a"});
}

TEST(PDFPageCleanup, NumbersAndKeysOfPageFurniture) {
    // One to four ASCII digits and nothing else: a sign, a space or a digit of another script
    // rules the text out.
    const std::pair<std::string, std::optional<std::int64_t>> bare[] = {
        {"7", 7}, {"1234", 1234}, {"12345", std::nullopt}, {"+7", std::nullopt}, {"7a", std::nullopt},
        {" 7", std::nullopt}, {"\u0667", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [text, expected] : bare) EXPECT_EQ(bareNumber(text), expected) << text;
    // A smaller letter before a larger one is subtracted without a check for proper spelling, so
    // "ic" is 100 - 1 = 99 and "vx" is 10 - 5 = 5.
    const std::pair<std::string, std::optional<std::int64_t>> roman[] = {
        {"xiv", 14}, {"XIV", std::nullopt}, {"m", std::nullopt}, {"iiiiiiii", std::nullopt},
        {"iiii", 4}, {"ic", 99}, {"vx", 5}, {"xc", 90},
    };
    for (const auto& [text, expected] : roman) EXPECT_EQ(romanNumeral(text), expected) << text;

    // The key is the printed number minus the page index: 47 - 52 and 48 - 53 both give -5, so
    // heads on successive pages agree. Roman numbers get 100000 on top (14 - 3 + 100000 = 100011),
    // which keeps them apart from the others. The two long rows are 91 and 89 characters, on
    // either side of the length limit.
    const std::tuple<std::string, std::int64_t, std::optional<std::int64_t>> keys[] = {
        {"The Quiet Shore 47", 52, -5},
        {"48 Chapter Two", 53, -5},
        {"xiv Preface", 3, 100011},
        {"Chapter 12", 0, std::nullopt},
        {"part iv", 0, std::nullopt},
        {"47", 0, std::nullopt},
        {"The Quiet Shore", 0, std::nullopt},
        {std::string(88, 'a') + " 12", 0, std::nullopt},
        {std::string(86, 'a') + " 12", 0, 12},
        {"12 34", 0, std::nullopt},
    };
    for (const auto& [line, page, expected] : keys) EXPECT_EQ(runningHeadKey(line, page), expected) << line;
    // "Civil" is dropped along with the numbers, as it consists only of letters used in Roman
    // numerals.
    EXPECT_EQ(runningHeadText("The Civil War xiv 12"), "the war");
    // Each run of digits becomes one "#" and double spaces shrink to one, so pages 12 and 13 share
    // a key.
    EXPECT_EQ(furnitureKey("Page 12  of 300"), "page # of #");
    EXPECT_EQ(furnitureKey("page 13 of 300"), "page # of #");
}

// A page's own body line: words no other page has.
std::string bodyLine(int page) {
    // The page must be 0 to 9, as it indexes the ten words directly. The second word wraps round:
    // page 8 gives "The inlet stood by the brook."
    static const char* const words[] = {"apple", "brook", "cedar", "delta", "ember", "fjord", "grove", "heath", "inlet", "juniper"};
    return std::string("The ") + words[page] + " stood by the " + words[(page + 3) % 10] + ".";
}

// Ten-page books: the page's body line, then the edges `edges` gives: the
// first of them above it, the others below.
Pages bookWith(const std::function<PageLines(int)>& edges) {
    Pages pages;
    for (int page = 0; page < 10; ++page) {
        // A single edge goes below the body line; with two or more, the first goes above it. {"a",
        // "b"} gives a, body, b, while {"1"} gives body, 1.
        const PageLines around = edges(page);
        PageLines lines;
        if (around.size() > 1) lines.push_back(around.front());
        lines.push_back(bodyLine(page));
        for (std::size_t index = around.size() > 1 ? 1 : 0; index < around.size(); ++index) lines.push_back(around[index]);
        pages.push_back(lines);
    }
    return pages;
}

TEST(PDFPageCleanup, RepeatedEdgesArePageFurnitureAndBodyTextStays) {
    // One page: a page-number pattern goes, a last line "1" goes, a first "1" stays.
    EXPECT_EQ(pageContent({{"Text", "Page 3 of 10"}}), (Pages{{"Text"}}));
    EXPECT_EQ(pageContent({{"Text", "\u2013 4 \u2013"}}), (Pages{{"Text"}}));
    EXPECT_EQ(pageContent({{"Text", "1"}}), (Pages{{"Text"}}));
    EXPECT_EQ(pageContent({{"1", "Text"}}), (Pages{{"1", "Text"}}));
    // Two pages: the repeated top number offsets take both first lines.
    EXPECT_EQ(pageContent({{"1", "Text"}, {"2", "More"}}), (Pages{{"Text"}, {"More"}}));
    // Two pages: the furniture key alone never repeats often enough.
    EXPECT_EQ(pageContent({{"Journal", "Text"}, {"Journal", "More"}}), (Pages{{"Journal", "Text"}, {"Journal", "More"}}));
    // A single-line page whose line goes stays, empty.
    EXPECT_EQ(pageContent({{"Page 1"}}), (Pages{{}}));

    // Ten pages numbered 1 to 10 at the bottom: every number goes.
    const Pages numbered = pageContent(bookWith([](int page) { return PageLines{std::to_string(page + 1)}; }));
    for (int page = 0; page < 10; ++page)
        EXPECT_EQ(numbered[page], PageLines{bodyLine(page)});
}

TEST(PDFPageCleanup, ARunningHeadGoesWhenItRepeatsOnFourPagesAndStaysOnThree) {
    for (const int heads : {3, 4}) {
        const Pages pages = bookWith([&](int page) {
            // The printed number rises with the page, so the key is 40 on each of these pages (40
            // - 0, 41 - 1, 42 - 2).
            if (page < heads) return PageLines{"The Quiet Shore " + std::to_string(page + 40), "tail"};
            return PageLines{"Opening words " + std::to_string(page), "tail " + std::to_string(page * 7)};
        });
        const Pages content = pageContent(pages);
        // Only the pages that carry the head are checked; what happens to the top lines of the
        // others is left open.
        for (int page = 0; page < heads; ++page) {
            const bool kept = content[page].front().starts_with("The Quiet Shore");
            EXPECT_EQ(kept, heads == 3) << heads << " heads, page " << page;
        }
    }
}

TEST(PDFPageCleanup, LinesReflowIntoParagraphsAcrossPages) {
    // Sets the usual line length. A clearly shorter line such as "Short end." closes its
    // paragraph, while a full line without a sentence end runs on, even over a page break.
    const std::string full = "This line of the paragraph is as long as the others are";
    const Pages content{
        {full, "an exam-", "ple of it and the Anglo-", "Saxon words " + std::string(30, 'x'), "Short end."},
        {"A Heading", full, "goes on over the page break and then further on to", full},
        {"continues here on the next page.", "", full + "."},
    };
    const std::vector<std::string> paragraphs = reflow(content);
    ASSERT_EQ(paragraphs.size(), 4u) << ::testing::PrintToString(paragraphs);
    // "exam-" and "ple" become one word, but "Anglo-" keeps its hyphen before the capital S.
    EXPECT_EQ(paragraphs[0], full + " an example of it and the Anglo- Saxon words " + std::string(30, 'x') + " Short end.");
    EXPECT_EQ(paragraphs[1], "A Heading");
    EXPECT_EQ(paragraphs[2], full + " goes on over the page break and then further on to " + full + " continues here on the next page.");
    EXPECT_EQ(paragraphs[3], full + ".");
    // The final "1" is removed as a page number before the lines are joined.
    EXPECT_EQ(reflowPages({"Only one line of text.\n1"}), std::vector<std::string>{"Only one line of text."});
    EXPECT_EQ(reflow({}), std::vector<std::string>{});
}

}  // namespace PDFPageCleanupTests
}  // namespace auren

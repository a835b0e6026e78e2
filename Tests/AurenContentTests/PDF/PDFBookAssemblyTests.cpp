/*
 * Checks the whole way from page texts, line sizes and reference marks to the paragraphs of a
 * book. Pages are built by pageOf and handed to book with an outline and the body size. The tests
 * then look for paragraphs starting with "Footnote:", which is how a note paired with its
 * reference is read.
 */
#include "AurenContent/PDF/PDFBookAssembly.hpp"

#include <gtest/gtest.h>

#include "AurenCore/Base/CancellationError.hpp"

namespace auren {
namespace PDFBookAssemblyTests {

using namespace PDFBookStructure;

// Lines are body text by default; the footnotes below are set at 8 to stand out as smaller.
constexpr double body = 10.0;

struct PageLine {
    std::string text;
    double size = body;
    // A reference mark ending the word before `at` (UTF-16 offset) and its label.
    std::vector<SmallRun> runs{};
};

// Sizes are keyed by the line's text, so equal lines on one page would share the last one's size.
// Small runs get one entry per occurrence, an empty one included.
Page pageOf(const std::vector<PageLine>& lines) {
    Page page;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        page.text += (index == 0 ? "" : "\n") + lines[index].text;
        page.lineSizes[lines[index].text] = lines[index].size;
        page.smallRuns[lines[index].text].push_back(lines[index].runs);
    }
    return page;
}

const std::string filler = "and the story went on for a while without anything to note in it";

bool anyStartsWith(const std::vector<std::string>& paragraphs, const std::string& prefix) {
    return std::any_of(paragraphs.begin(), paragraphs.end(), [&](const std::string& p) { return p.starts_with(prefix); });
}

// Five references meet a list of two notes, so at most 2 of 5, or 0.4, can pair.
TEST(PDFBookAssembly, EndnotesThatPairBelowSixInTenAreReadWhereTheyStand) {
    std::vector<Page> pages;
    for (int page = 0; page < 5; ++page) {
        const std::string cited = "A claim" + std::to_string(page + 1) + " was made here " + filler + ".";
        // "A claim" is 7 units long, so the digit that follows it is the mark at offset 7.
        pages.push_back(pageOf({{filler + " first"}, {cited, body, {{7, 1, std::to_string(page + 1)}}}, {filler + " last."}}));
    }
    pages.push_back(pageOf({{"Notes"}, {"1. The first endnote."}, {"2. The second endnote."}}));
    const std::vector<OutlineEntry> outline{{"Chapter", 0, 0}, {"Notes", 5, 0}};
    const Book made = book({.pages = pages, .outline = outline, .bodySize = body}, {});
    EXPECT_FALSE(anyStartsWith(made.paragraphs, "Footnote:"));
    EXPECT_TRUE(anyStartsWith(made.paragraphs, "Notes")) << ::testing::PrintToString(made.paragraphs);
    // Searches inside the paragraphs, since the note need not start one.
    EXPECT_TRUE(std::any_of(made.paragraphs.begin(), made.paragraphs.end(),
                            [](const std::string& p) { return p.find("1. The first endnote.") != std::string::npos; }));
}

// The note begins at the foot of the first page and goes on, without a number, at the foot of the
// second. Both parts are at size 8.
TEST(PDFBookAssembly, AFootnoteCarriedToTheNextPageIsReadOnceAtItsReference) {
    const std::string cited = "The harbour was closed" + std::string("1") + " that winter " + filler + ".";
    const std::vector<Page> pages{
        pageOf({{filler + " and more words to fill the line"},
                {cited, body, {{22, 1, "1"}}},
                {filler + " until the end."},
                {"1 The harbour master closed it after", 8}}),
        pageOf({{filler + " and on the next page"}, {filler + " it ended."}, {"the storm of that November.", 8}}),
    };
    const Book made = book({.pages = pages, .outline = {}, .bodySize = body}, {});
    // Exactly one match shows that the second part was joined to the first and not read again on
    // its own page.
    const auto count = std::count(made.paragraphs.begin(), made.paragraphs.end(),
                                  "Footnote: The harbour master closed it after the storm of that November.");
    EXPECT_EQ(count, 1) << ::testing::PrintToString(made.paragraphs);
    ASSERT_GE(made.paragraphs.size(), 2u);
    EXPECT_TRUE(made.paragraphs[0].starts_with(filler));
    // The note comes right after the paragraph that holds its reference.
    EXPECT_EQ(made.paragraphs[1], "Footnote: The harbour master closed it after the storm of that November.");
    // The stop is requested before the call, so book must throw instead of returning a book.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(book({.pages = pages, .outline = {}, .bodySize = body}, stop.get_token()), CancellationError);
}

}  // namespace PDFBookAssemblyTests
}  // namespace auren

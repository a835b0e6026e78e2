#include "AurenContent/PDF/PDFPageFootnotes.hpp"

#include <gtest/gtest.h>

#include "AurenContent/PDF/PDFNoteText.hpp"

namespace auren {
namespace PDFPageFootnotesTests {

using namespace PDFBookStructure;
using PDFReader::PageLines;

constexpr double body = 10.0;

// A page of body-size lines and small footnote lines.
Page pageOf(const PageLines& bodyLines, const PageLines& smallLines, const std::map<std::string, std::vector<std::vector<SmallRun>>>& runs = {}) {
    Page page;
    for (const std::string& line : bodyLines) page.lineSizes[line] = body;
    for (const std::string& line : smallLines) page.lineSizes[line] = 8.0;
    page.smallRuns = runs;
    return page;
}

PageFootnotes footnotesOf(const Page& page, const PageLines& lines, const std::vector<std::string>& markers,
                          const std::optional<Note>& previous = std::nullopt) {
    return pageFootnotes({page, lines, markers, body, previous});
}

TEST(PDFPageFootnotes, TheSmallBlockAtTheFootIsSplitIntoTheNotesTheBodyCites) {
    const std::string cites = "The body text cites two notes" + *markerScalar(0) + " here" + *markerScalar(1) + ".";
    const PageLines small{"1 See Smith.", "2 Ibid.", "p. 4"};
    for (const std::string below : {"", "- 47 -", "Page 47 of 300"}) {
        PageLines lines{cites, "More body text."};
        lines.insert(lines.end(), small.begin(), small.end());
        if (!below.empty()) lines.push_back(below);
        const PageFootnotes found = footnotesOf(pageOf({cites, "More body text.", below}, small), lines, {"1", "2"});
        EXPECT_EQ(found.start, 2u) << below;
        EXPECT_EQ(found.end, 5u) << below;
        EXPECT_EQ(found.notes, (std::vector<Note>{{"1", "See Smith."}, {"2", "Ibid. p. 4"}})) << below;
        EXPECT_EQ(found.carried, std::nullopt);
    }
}

TEST(PDFPageFootnotes, NotesJoinCarryOnOrAreNoFootnotesAtAll) {
    const PageLines bodyLines{"Body text of the page."};
    // A block without a note start continues an unfinished note of the page before.
    const PageLines carryOn{"Body text of the page.", "and the letters of 1902."};
    const Page carryPage = pageOf(bodyLines, {"and the letters of 1902."});
    EXPECT_EQ(footnotesOf(carryPage, carryOn, {}, Note{"3", "see also"}).carried, "and the letters of 1902.");
    EXPECT_TRUE(footnotesOf(carryPage, carryOn, {}, Note{"3", "See above."}).notes.empty());
    EXPECT_EQ(footnotesOf(carryPage, carryOn, {}, Note{"3", "See above."}).carried, std::nullopt);
    // A whole page of small type without a note before is no footnote block.
    const PageLines allSmall{"1 A note.", "2 Another."};
    EXPECT_EQ(footnotesOf(pageOf({}, allSmall), allSmall, {"1", "2"}), (PageFootnotes{2, 2, {}, std::nullopt}));

    // "3 of the cases" after an unfinished note 2 joins it; an uncited "7 Smith" joins the note before.
    const std::string cites = "Text" + *markerScalar(0) + " and" + *markerScalar(1) + ".";
    const PageLines small{"1 First note.", "2 As shown in", "3 of the cases", "7 Smith"};
    PageLines lines{cites};
    lines.insert(lines.end(), small.begin(), small.end());
    const PageFootnotes found = footnotesOf(pageOf({cites}, small), lines, {"1", "2"});
    EXPECT_EQ(found.notes, (std::vector<Note>{{"1", "First note."}, {"2", "As shown in 3 of the cases 7 Smith"}}));
}

TEST(PDFPageFootnotes, SmallRunsAfterAWordBecomeMarkers) {
    const std::string word = "A claim12 stands.";
    const std::string spaced = "A claim 12 stands.";
    const std::string leading = "4 and so the sentence goes on.";
    const PageLines lines{"First line of the page.", word, spaced, "3", "Ibid.", "Ibid.", "Previous line", leading, "5"};
    Page page = pageOf(lines, {});
    page.smallRuns[word] = {{{7, 2, "12"}}};
    page.smallRuns[spaced] = {{{8, 2, "12"}}};
    page.smallRuns["3"] = {{{0, 1, "3"}}};
    page.smallRuns["5"] = {{{0, 1, "5"}}};
    page.smallRuns["Ibid."] = {{}, {{4, 1, "y"}}};
    page.smallRuns[leading] = {{{0, 1, "4"}}};
    std::vector<std::string> markers;
    std::vector<PageLines> earlier;
    const PageLines result = marked({lines, page, body}, markers, earlier);
    EXPECT_EQ(markers, (std::vector<std::string>{"12", "3", "y", "4"}));
    // The lone small "3" in the middle of the page is a marker, and like
    // every marker that begins a line it goes to the end of the line before.
    const PageLines expected{"First line of the page.",
                             "A claim" + *markerScalar(0) + " stands.",
                             spaced + *markerScalar(1),
                             "Ibid.",
                             "Ibid" + *markerScalar(2),
                             "Previous line" + *markerScalar(3),
                             "and so the sentence goes on.",
                             "5"};
    EXPECT_EQ(result, expected);

    // A marker that begins a page goes to the last line of the page before.
    std::vector<PageLines> before{{"The end of the last page"}};
    Page next = pageOf({leading, "More."}, {});
    next.smallRuns[leading] = {{{0, 1, "4"}}};
    const PageLines moved = marked({{leading, "More."}, next, body}, markers, before);
    EXPECT_EQ(before.back().back(), "The end of the last page" + *markerScalar(4));
    EXPECT_EQ(moved, (PageLines{"and so the sentence goes on.", "More."}));
}

}  // namespace PDFPageFootnotesTests
}  // namespace auren

/*
 * Checks how each page of a book gets its role: body, notes or skipped. There are two ways to it.
 * namedRoles works from the outline's labels and page numbers and may return nothing, while
 * recognize works from the page text alone and changes the given roles in place. The tests start
 * from books of identical prose pages and overwrite a few of them, so any role other than body
 * comes from those pages or from the outline.
 */
#include "AurenContent/PDF/PDFPageRoles.hpp"

#include <gtest/gtest.h>

namespace auren {
namespace PDFPageRolesTests {

using namespace PDFBookStructure;
using Pages = std::vector<PageLines>;

// Neither line begins or ends with a number or looks like a heading, so these pages give recognize
// nothing to find. The last line also ends its sentence.
const PageLines prose{"It was a long day on the shore and nobody spoke of it at all.", "The boats came in late."};

// The parentheses matter: they ask for `pages` copies of prose.
Pages proseBook(std::size_t pages) { return Pages(pages, prose); }

TEST(PDFPageRoles, OutlineLabelsNameRoles) {
    // Case and a final colon are ignored. The flag changes the result for "Title Page", which is
    // skipped only when it is true. "Notes to Chapter 3" is not taken for the notes part.
    const std::tuple<std::string, bool, std::optional<Role>> cases[] = {
        {"Table of Contents", false, Role::skipped}, {"CONTENTS", true, Role::skipped},
        {"Table of Contents:", false, Role::skipped}, {"Title Page", false, std::nullopt},
        {"Title Page", true, Role::skipped},         {"Notes", false, Role::notes},
        {"End Notes", false, Role::notes},           {"Notes to Chapter 3", false, std::nullopt},
        {"Chapter 1", true, std::nullopt},           {"Works Cited", false, Role::skipped},
    };
    for (const auto& [label, hasTitle, expected] : cases) EXPECT_EQ(role(label, hasTitle), expected) << label;
    EXPECT_TRUE(opensMidPage("Index"));
    EXPECT_TRUE(opensMidPage("Notes"));
    EXPECT_FALSE(opensMidPage("Contents"));
    // Blank lines and bare numbers above the heading are passed over, and a page with nothing else
    // also passes. Running text above the heading fails, since the part then begins in the middle
    // of the page.
    EXPECT_TRUE(opensPart({"", "12", "NOTES"}, "Notes"));
    EXPECT_TRUE(opensPart({"Chapter Notes"}, "Notes"));
    EXPECT_TRUE(opensPart({"Notes and Sources"}, "Notes"));
    EXPECT_FALSE(opensPart({"the end of the chapter.", "Notes"}, "Notes"));
    EXPECT_TRUE(opensPart({"", "3"}, "Notes"));
}

TEST(PDFPageRoles, TheOutlineMarksPageRangesUnlessItWouldLeaveMostOfTheBookUnread) {
    Pages content = proseBook(300);
    const std::vector<OutlineEntry> cover{{"Cover", 0, 0}, {"Front image", 1, 1}, {"Chapter 1", 3, 0}};
    // The result is dereferenced unchecked, so this relies on the outline being accepted. The
    // skipped range runs up to the page before "Chapter 1", which also covers page 2, where no
    // entry points.
    const std::vector<Role> roles = *namedRoles(content, cover, false);
    EXPECT_EQ(std::vector<Role>(roles.begin(), roles.begin() + 4),
              (std::vector<Role>{Role::skipped, Role::skipped, Role::skipped, Role::body}));

    // Notes on page 200 below the end of chapter 12: from 201; with the heading on top: from 200.
    content[200] = {"the last lines of chapter twelve.", "Notes", "1. A note."};
    const std::vector<OutlineEntry> notes{{"Chapter 12", 150, 0}, {"Notes", 200, 0}, {"Index", 250, 0}};
    std::vector<Role> marked = *namedRoles(content, notes, false);
    EXPECT_EQ(marked[200], Role::body);
    EXPECT_EQ(marked[201], Role::notes);
    EXPECT_EQ(marked[249], Role::notes);
    EXPECT_EQ(marked[250], Role::body);  // the index's heading is not on top of its page
    EXPECT_EQ(marked[251], Role::skipped);
    // A printed page number above the heading does not count as text, so the notes now begin on
    // page 200 itself.
    content[200] = {"200", "Notes", "1. A note."};
    marked = *namedRoles(content, notes, false);
    EXPECT_EQ(marked[200], Role::notes);

    const Pages hundred = proseBook(100);
    // "Also by" skips everything to the end of the book. From page 19 that is 81 of 100 pages and
    // the outline is refused; from page 20 it is 80, which is just allowed.
    EXPECT_FALSE(namedRoles(hundred, {{"Chapter", 0, 0}, {"Also by", 19, 0}}, false));
    const std::vector<Role> eighty = *namedRoles(hundred, {{"Chapter", 0, 0}, {"Also by", 20, 0}}, false);
    EXPECT_EQ(std::count(eighty.begin(), eighty.end(), Role::skipped), 80);
    // Entries past the last page are left out.
    EXPECT_TRUE(namedRoles(hundred, {{"Index", 100, 0}}, false));
}

TEST(PDFPageRoles, CopyrightPagesNeedARightsAndAPublicationPhrase) {
    EXPECT_TRUE(isCopyrightPage({"\u00A9 2019 Ann Lee", "ISBN 978-0-00-000000-0"}));
    EXPECT_TRUE(isCopyrightPage({"Copyright  2019 by Ann Lee", "First published in 2019"}));
    EXPECT_FALSE(isCopyrightPage({"All rights reserved."}));
    // Both phrases are there, but 3000 characters stand between them and the page fails.
    EXPECT_FALSE(isCopyrightPage({"\u00A9 2019 Ann Lee", std::string(3000, 'x'), "ISBN 1"}));
    // Spaces and case are ignored and the label may be on the first or second line, but not on the
    // third.
    EXPECT_TRUE(opens({"  CONTENTS ", "x"}, {"contents"}));
    EXPECT_TRUE(opens({"x", "Table of Contents"}, {"table of contents"}));
    EXPECT_FALSE(opens({"x", "y", "contents"}, {"contents"}));
}

// The heading counts towards `total`: (9, 10, true) gives the heading and nine numbered titles,
// while (59, 100, false) gives exactly 59 numbered lines in a hundred. The page numbers rise by
// nine: 1, 10, 19.
PageLines contentsPage(int matching, int total, bool heading) {
    PageLines lines;
    if (heading) lines.push_back("Contents");
    for (int index = 0; index < total - (heading ? 1 : 0); ++index)
        lines.push_back(index < matching - 0 ? "Chapter title " + std::to_string(index) + " . . . " + std::to_string(index * 9 + 1)
                                             : "A line without a number at its end");
    return lines;
}

TEST(PDFPageRoles, FrontMatterIsRecognisedFromThePageText) {
    // Contents over two pages, then a page at 59 %.
    Pages content = proseBook(40);
    // The heading opens the contents on page 1. Page 2 has no heading but continues them with 6
    // numbered lines in 10, and page 3 falls just short with 59 in 100.
    content[1] = contentsPage(9, 10, true);
    content[2] = contentsPage(6, 10, false);
    content[3] = contentsPage(59, 100, false);
    content[4] = {"\u00A9 2019 Ann Lee", "ISBN 978"};
    std::vector<Role> roles(content.size(), Role::body);
    recognize(content, roles);
    EXPECT_EQ(std::vector<Role>(roles.begin(), roles.begin() + 5),
              (std::vector<Role>{Role::body, Role::skipped, Role::skipped, Role::body, Role::skipped}));

    // Seven pages: no copyright test, no back matter; contents still found.
    Pages small = proseBook(7);
    // Pages 0 and 5 carry text that is recognised in longer books, but in a book of seven pages
    // they must stay body.
    small[0] = {"\u00A9 2019 Ann Lee", "ISBN 978"};
    small[1] = contentsPage(9, 10, true);
    small[5] = {"Index", "apples, 3", "boats, 7"};
    std::vector<Role> smallRoles(small.size(), Role::body);
    recognize(small, smallRoles);
    EXPECT_EQ(smallRoles, (std::vector<Role>{Role::body, Role::skipped, Role::body, Role::body, Role::body, Role::body,
                                             Role::body}));
}

// The numbered lines come first and the rest are unnumbered, so notesPage(0, 20) is a page with no
// note start at all.
PageLines notesPage(int numbered, int total) {
    PageLines lines;
    for (int index = 0; index < total; ++index)
        lines.push_back(index < numbered ? std::to_string(index + 1) + ". A note on the text."
                                         : "a long note that goes on and on without a number.");
    return lines;
}

TEST(PDFPageRoles, EndnotesAndTheIndexAreRecognisedAtTheBack) {
    Pages content = proseBook(320);
    content[300] = notesPage(5, 10);
    content[300].insert(content[300].begin(), "Notes");
    // One page without numbers is bridged when the next page has some, as 301 and 303 are. Pages
    // 305 and 306 are two in a row, so the notes end at 304 and the numbers on 307 are no longer
    // reached.
    content[301] = notesPage(0, 20);
    content[302] = notesPage(3, 10);
    content[303] = notesPage(0, 20);
    content[304] = notesPage(3, 10);
    content[305] = notesPage(0, 20);
    content[306] = notesPage(0, 20);
    content[307] = notesPage(3, 10);
    std::vector<Role> roles(content.size(), Role::body);
    recognize(content, roles);
    for (int page = 300; page <= 304; ++page) EXPECT_EQ(roles[page], Role::notes) << page;
    for (int page = 305; page <= 307; ++page) EXPECT_EQ(roles[page], Role::body) << page;

    // Notes whose last page ends mid-sentence run on one page more.
    Pages runOn = proseBook(20);
    runOn[15] = notesPage(5, 5);
    runOn[15].insert(runOn[15].begin(), "Endnotes");
    // No period ends this line, so page 16 is taken as notes although it holds plain prose. The
    // extension is a single page: 17 stays body.
    runOn[15].push_back("and this note goes on to the next");
    std::vector<Role> runOnRoles(runOn.size(), Role::body);
    recognize(runOn, runOnRoles);
    EXPECT_EQ(runOnRoles[15], Role::notes);
    EXPECT_EQ(runOnRoles[16], Role::notes);
    EXPECT_EQ(runOnRoles[17], Role::body);

    // An index ends recognition: notes after it are not recognised.
    Pages indexed = proseBook(20);
    indexed[14] = {"Index", "apples, 3", "boats, 7"};
    // This page has no heading and is skipped as part of the index because its lines also end in
    // numbers. The prose on page 16 ends the index.
    indexed[15] = {"cedars, 9", "deltas, 12"};
    indexed[17] = notesPage(5, 5);
    // The page has the heading and the numbered lines of a notes page, so only the index before it
    // can be what keeps it body.
    indexed[17].insert(indexed[17].begin(), "Notes");
    std::vector<Role> indexedRoles(indexed.size(), Role::body);
    recognize(indexed, indexedRoles);
    EXPECT_EQ(indexedRoles[14], Role::skipped);
    EXPECT_EQ(indexedRoles[15], Role::skipped);
    EXPECT_EQ(indexedRoles[16], Role::body);
    EXPECT_EQ(indexedRoles[17], Role::body);
}

}  // namespace PDFPageRolesTests
}  // namespace auren

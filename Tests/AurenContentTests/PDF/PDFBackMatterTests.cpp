/*
 * Checks how notes and indexes that begin partway down a page are cut away from the chapter above
 * them. takeBackMatterBelow finds the headings named by the outline, shortens the pages in place
 * and returns the notes it removed, keyed by 0-based page. The tests therefore look at both the
 * changed pages and the returned blocks.
 */
#include "AurenContent/PDF/PDFBackMatter.hpp"

#include <gtest/gtest.h>

namespace auren {
namespace PDFBackMatterTests {

using namespace PDFBookStructure;
using PDFReader::PageLines;
using Pages = std::vector<PageLines>;

// Numbers from 1 and ends each line with a full stop, so the stem "A note" gives "A note 1.", "A
// note 2." and so on.
PageLines numberedLines(const std::string& stem, int count) {
    PageLines lines;
    for (int index = 0; index < count; ++index) lines.push_back(stem + " " + std::to_string(index + 1) + ".");
    return lines;
}

PageLines concatenated(std::initializer_list<PageLines> parts) {
    PageLines lines;
    for (const PageLines& part : parts) lines.insert(lines.end(), part.begin(), part.end());
    return lines;
}

TEST(PDFBackMatter, HeadingsAreFoundByTheirTitleKeyOrTheirFirstWords) {
    const PageLines lines{"the end.", "NOTES AND", "Sources", "1. A note."};
    EXPECT_EQ(headingLine("Notes and Sources", lines, 0), 1u);
    // The search starts at the given line, and "Sources" alone does not say the title.
    EXPECT_EQ(headingLine("Notes and Sources", lines, 2), std::nullopt);
    EXPECT_EQ(headingLine("Notes", {"", "  Notes  "}, 0), 1u);
    EXPECT_EQ(headingLine("Notes", {"Notes"}, 1), std::nullopt);
}

TEST(PDFBackMatter, NotesBelowAChaptersEndAreKeptAsideAndAnIndexIsDropped) {
    const PageLines chapter = numberedLines("The last lines of chapter twelve, line", 20);
    const PageLines notes = numberedLines("A note", 15);
    for (const char* heading : {"Notes", "Index"}) {
        Pages content(202, PageLines{"Body text."});
        content[200] = concatenated({chapter, {heading}, notes});
        const std::vector<OutlineEntry> outline{{"Chapter 12", 180, 1}, {heading, 200, 1}};
        const NotesBelow below = takeBackMatterBelow(content, outline);
        // Page 200 holds 20 chapter lines, the heading and 15 more lines; the 20 stay for both
        // headings.
        EXPECT_EQ(content[200], chapter) << heading;
        if (std::string(heading) == "Notes") {
            ASSERT_EQ(below.size(), 1u);
            // The block holds 16 lines, heading included. Its first field is empty because no
            // later heading ends the notes on this page.
            EXPECT_EQ(below.at(200), (std::vector<NotesBelowBlock>{{std::nullopt, concatenated({{"Notes"}, notes})}}));
        } else {
            EXPECT_TRUE(below.empty());
        }
    }
}

TEST(PDFBackMatter, NotesRunningOnAreCutUpToTheNextChapterHeading) {
    Pages content(203, PageLines{"Body text."});
    content[200] = concatenated({numberedLines("End of chapter twelve", 5), {"Notes"}, numberedLines("A note", 10)});
    content[201] = concatenated({numberedLines("More notes", 8), {"Chapter 13"}, numberedLines("Its text", 6)});
    // Sources is one level deeper than Notes, so it does not end them; Chapter 13, at the same
    // level, does.
    const std::vector<OutlineEntry> outline{
        {"Chapter 12", 190, 1}, {"Notes", 200, 1}, {"Sources", 200, 2}, {"Chapter 13", 201, 1}};
    const NotesBelow below = takeBackMatterBelow(content, outline);
    EXPECT_EQ(content[201], concatenated({{"Chapter 13"}, numberedLines("Its text", 6)}));
    ASSERT_TRUE(below.contains(201));
    // The block names the heading that ended it. An empty line stands before the eight
    // carried-over lines, where the first page's block has its heading.
    EXPECT_EQ(below.at(201),
              (std::vector<NotesBelowBlock>{{"Chapter 13", concatenated({{""}, numberedLines("More notes", 8)})}}));
    EXPECT_EQ(content[202], PageLines{"Body text."});
}

TEST(PDFBackMatter, APageIsLeftAsItIsWhenItsSectionStartsAtTheTopOrItsHeadingIsMissing) {
    // The notes' heading on top of the page: page roles handle it.
    Pages top(3, PageLines{"Body text."});
    top[1] = {"Notes", "1. A note."};
    EXPECT_TRUE(takeBackMatterBelow(top, {{"Notes", 1, 0}}).empty());
    EXPECT_EQ(top[1], (PageLines{"Notes", "1. A note."}));

    // A heading not found cuts nothing, but the section stays open: the next
    // chapter's heading on a later page closes it, and a deeper entry does not.
    Pages missing(4, PageLines{"Body text."});
    missing[1] = {"The end of the chapter.", "1. A note."};
    missing[2] = {"2. A note.", "Part Two", "3. Still a note.", "Chapter 9", "Its text."};
    // Part Two is at level 2, below the level 1 of Notes, so its line stays among the notes.
    // Chapter 9 is at level 1 and closes them.
    const std::vector<OutlineEntry> outline{{"Notes", 1, 1}, {"Part Two", 2, 2}, {"Chapter 9", 2, 1}};
    const NotesBelow below = takeBackMatterBelow(missing, outline);
    EXPECT_EQ(missing[1], (PageLines{"The end of the chapter.", "1. A note."}));
    EXPECT_EQ(missing[2], (PageLines{"Chapter 9", "Its text."}));
    ASSERT_TRUE(below.contains(2));
    EXPECT_EQ(below.at(2), (std::vector<NotesBelowBlock>{
                               {"Chapter 9", {"", "2. A note.", "Part Two", "3. Still a note."}}}));
}

}  // namespace PDFBackMatterTests
}  // namespace auren

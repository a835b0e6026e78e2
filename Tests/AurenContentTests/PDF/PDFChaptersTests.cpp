/*
 * Checks how chapters are chosen from a PDF's outline, located on the pages and followed through
 * the reflow. chapters picks the entries and chapterPlaces finds their lines. markChapters then
 * puts a private-use character before each located heading, and unmarkingChapters removes these
 * marks and turns them into paragraph indices. A mark encodes the entry's position in the outline,
 * so both calls need the same outline.
 */
#include "AurenContent/PDF/PDFChapters.hpp"

#include <gtest/gtest.h>

namespace auren {
namespace PDFChaptersTests {

using namespace PDFBookStructure;
using PDFReader::PageLines;

std::vector<std::string> labels(const std::vector<OutlineEntry>& entries) {
    std::vector<std::string> found;
    for (const OutlineEntry& entry : entries) found.push_back(entry.label);
    return found;
}

TEST(PDFChapters, TheChaptersAreTheOutlinesEntriesAtTheChapterLevel) {
    std::vector<OutlineEntry> book{{"Cover", 0, 0}, {"Contents", 1, 0}};
    for (int chapter = 1; chapter <= 3; ++chapter) book.push_back({"Chapter " + std::to_string(chapter), chapter * 10, 0});
    book.push_back({"Notes", 40, 0});
    for (int chapter = 1; chapter <= 3; ++chapter) book.push_back({"Chapter " + std::to_string(chapter), 40 + chapter, 1});
    book.push_back({"Index", 50, 0});
    // The nested entries under Notes carry the same labels as the real chapters; each label must
    // come back once.
    EXPECT_EQ(labels(chapters(book, false)), (std::vector<std::string>{"Chapter 1", "Chapter 2", "Chapter 3"}));

    // Two parts at the top level are themselves the chapters. With a single part, as in the next
    // outline, the entries below it are taken instead.
    const std::vector<OutlineEntry> parts{{"Part One", 0, 0}, {"1. The Sea", 1, 1}, {"2. The Shore", 5, 1},
                                          {"Part Two", 9, 0}, {"3. The Ship", 10, 1}};
    EXPECT_EQ(labels(chapters(parts, false)), (std::vector<std::string>{"Part One", "Part Two"}));
    const std::vector<OutlineEntry> onePart{{"Part One", 0, 0}, {"1. The Sea", 1, 1}, {"2. The Shore", 5, 1}};
    EXPECT_EQ(labels(chapters(onePart, false)), (std::vector<std::string>{"1. The Sea", "2. The Shore"}));
    const std::vector<OutlineEntry> titled{{"Title Page", 0, 0}, {"Dedication", 1, 1}, {"One", 2, 0}, {"Two", 3, 0}};
    EXPECT_EQ(labels(chapters(titled, true)), (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(labels(chapters(titled, false)), (std::vector<std::string>{"One", "Two"}));
    // A lone chapter gives no list at all.
    EXPECT_TRUE(chapters({{"Chapter 1", 0, 0}}, false).empty());
}

TEST(PDFChapters, HeadingsAreFoundLineByLineAndMarkedForTheReflow) {
    EXPECT_EQ(linesSaying("the long voyage home", 0, {"The Long", "", "Voyage Home", "Text"}), (TitleLines{3, true}));
    EXPECT_EQ(linesSaying("chapter 3 the crossing", 1, {"x", "Chapter 3", "The Crossing"}), (TitleLines{3, true}));
    // Only the start of the title was found, so the match ends at 1 and is marked incomplete.
    EXPECT_EQ(linesSaying("chapter 3 the crossing", 0, {"Chapter 3", "Other"}), (TitleLines{1, false}));

    std::vector<PageLines> content{{"Prose."},
                                   {"The end of one.", "Chapter 1", "First words.", "Chapter 2", "Second words."},
                                   {"Notes page."},
                                   {"No heading here.", "Text."}};
    const std::vector<OutlineEntry> outline{{"Chapter 1", 1, 0}, {"Chapter 2", 1, 0}, {"Chapter 3", 2, 0}, {"Chapter 4", 3, 0}};
    const std::vector<ChapterPlace> places = chapterPlaces(outline, content);
    EXPECT_EQ(places, (std::vector<ChapterPlace>{
                          {1, 1, "chapter 1"}, {1, 3, "chapter 2"}, {2, 0, "chapter 3"}, {3, 0, "chapter 4"}}));

    // The page with the notes role gets no mark, yet Chapter 4 keeps mark 3: U+100000 plus its
    // outline index, not a running count.
    markChapters(outline, content, {Role::body, Role::body, Role::notes, Role::body});
    const std::string mark0 = "\xF4\x80\x80\x80";  // U+100000
    const std::string mark1 = "\xF4\x80\x80\x81";
    const std::string mark3 = "\xF4\x80\x80\x83";
    EXPECT_EQ(content[1], (PageLines{"The end of one.", "", mark0 + "Chapter 1", "", "First words.", "", mark1 + "Chapter 2",
                                     "", "Second words."}));
    EXPECT_EQ(content[2], PageLines{"Notes page."});
    // Without a heading the page's first line takes the mark, and no blank line is put after it.
    EXPECT_EQ(content[3], (PageLines{"", mark3 + "No heading here.", "Text."}));

    // Two marks in one paragraph give two chapters at the same index. A paragraph holding only a
    // mark stays as an empty one, so later indices do not shift.
    const Book book = unmarkingChapters({"Intro", mark0 + "One" + mark1, "Two", mark3}, outline);
    EXPECT_EQ(book.paragraphs, (std::vector<std::string>{"Intro", "One", "Two", ""}));
    EXPECT_EQ(book.chapters, (std::vector<Book::Chapter>{{1, "Chapter 1"}, {1, "Chapter 2"}, {3, "Chapter 4"}}));
}

}  // namespace PDFChaptersTests
}  // namespace auren

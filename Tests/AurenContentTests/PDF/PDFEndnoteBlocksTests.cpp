/*
 * Checks how the lines of notes pages are parsed into numbered blocks of endnotes, each with an
 * optional name, and into symbolic notes that have no number. NotesBook turns plain lists of lines
 * into the parser's input, with one role and one page of line sizes per list. Tests may replace
 * its roles, outline or notes below a chapter before they call parsed(), which reads the fields as
 * they are at that moment. The last tests call the parser's smaller rules directly and check that
 * a requested stop ends the parse.
 */
#include "AurenContent/PDF/PDFEndnoteBlocks.hpp"

#include <gtest/gtest.h>

#include "AurenCore/Base/CancellationError.hpp"

namespace auren {
namespace PDFEndnoteBlocksTests {

using namespace PDFBookStructure;
using PDFReader::PageLines;

// A book whose notes are the given pages, all of role notes; `headings`
// lines are set in heading type.
struct NotesBook {
    // Must stay declared before roles: members are initialised in declaration order, and roles
    // takes its length from content.size().
    std::vector<PageLines> content;
    std::vector<Role> roles;
    std::vector<Page> pages;
    std::vector<OutlineEntry> outline;
    NotesBelow below;

    explicit NotesBook(std::vector<PageLines> notesPages, const std::set<std::string>& headings = {})
        : content(std::move(notesPages)), roles(content.size(), Role::notes) {
        for (const PageLines& lines : content) {
            Page page;
            // Sizes are keyed by the text of the line, so two equal lines on one page share one
            // size.
            for (const std::string& line : lines) page.lineSizes[line] = headings.contains(line) ? 14.0 : 10.0;
            pages.push_back(page);
        }
    }

    EndnoteBlocks parsed() const { return endnoteBlocks({content, roles, pages, outline, below}, {}); }
};

// Both ends are included: numberedNotes(4, 4) gives the one line "4 A note about page 12.". Each
// line ends in a period, so every note counts as finished and the number after it can start a new
// one.
PageLines numberedNotes(int from, int to) {
    PageLines lines;
    for (int n = from; n <= to; ++n) lines.push_back(std::to_string(n) + " A note about page " + std::to_string(n * 3) + ".");
    return lines;
}

PageLines concatenated(std::initializer_list<PageLines> parts) {
    PageLines lines;
    for (const PageLines& part : parts) lines.insert(lines.end(), part.begin(), part.end());
    return lines;
}

TEST(PDFEndnoteBlocks, EachChaptersNumberingIsABlockNamedByItsHeading) {
    // The restart at 1 under "Chapter 2" must open a second block instead of continuing after note
    // 12. The loop runs with and without heading type, since the names must be found either way.
    const PageLines notes = concatenated({{"Chapter 1"}, numberedNotes(1, 12), {"Chapter 2"}, numberedNotes(1, 8)});
    for (const bool headingType : {true, false}) {
        const EndnoteBlocks parsed =
            NotesBook({notes}, headingType ? std::set<std::string>{"Chapter 1", "Chapter 2"} : std::set<std::string>{}).parsed();
        ASSERT_EQ(parsed.blocks.size(), 2u) << headingType;
        EXPECT_EQ(parsed.blocks[0].size(), 12u);
        EXPECT_EQ(parsed.blocks[1].size(), 8u);
        EXPECT_EQ(parsed.names, (std::vector<std::optional<std::string>>{"chapter 1", "chapter 2"})) << headingType;
    }
}

TEST(PDFEndnoteBlocks, LinesContinueNotesOrStartThemByTheNumbersRules) {
    struct Case {
        PageLines lines;
        std::map<std::int64_t, std::string> expected;  // the notes checked
        std::vector<std::int64_t> absent;
    };
    const Case cases[] = {
        // A note over three lines is one entry.
        {concatenated({numberedNotes(1, 3), {"4 See the letter of 12 March (printed in", "the second volume", "of the papers)."}}),
         {{4, "See the letter of 12 March (printed in the second volume of the papers)."}},
         {}},
        // A lower-case "2" after an unfinished note with an open bracket continues it.
        {{"1 See the letter of 12 March (printed in", "2 as noted above)."},
         {{1, "See the letter of 12 March (printed in 2 as noted above)."}},
         {2}},
        // Up to three numbers may be missing after a finished note.
        {concatenated({numberedNotes(1, 5), {"9 Skipped numbers are accepted."}}), {{9, "Skipped numbers are accepted."}}, {}},
        {concatenated({numberedNotes(1, 5), {"10 Too far away."}}), {{5, "A note about page 15. 10 Too far away."}}, {10}},
        // "21 Ships" after a finished note 20 is note 21; "21 ships" after an unfinished one continues it.
        {concatenated({numberedNotes(1, 20), {"21 Ships were lost", "at sea."}}), {{21, "Ships were lost at sea."}}, {}},
        {concatenated({numberedNotes(1, 19), {"20 Of the fleet, half", "21 ships were lost"}}),
         {{20, "Of the fleet, half 21 ships were lost"}},
         {21}},
    };
    for (const Case& c : cases) {
        const EndnoteBlocks parsed = NotesBook({c.lines}).parsed();
        // Stops the test here if the count is wrong, because the checks below index blocks[0].
        ASSERT_EQ(parsed.blocks.size(), 1u) << c.lines.back();
        for (const auto& [number, text] : c.expected) EXPECT_EQ(parsed.blocks[0].at(number), text) << c.lines.back();
        for (const std::int64_t number : c.absent) EXPECT_FALSE(parsed.blocks[0].contains(number)) << c.lines.back();
    }
    // Symbol notes and an opening sentence go to the symbolic notes, with the lines that follow them.
    const EndnoteBlocks symbols = NotesBook({concatenated({{"These notes refer to the first edition."}, numberedNotes(1, 2),
                                                           {"* A symbol note.", "that goes on."}, numberedNotes(3, 3)})})
                                      .parsed();
    // The "*" is cut from the symbol note, and the line after it is joined on with a space.
    EXPECT_EQ(symbols.symbolic,
              (std::vector<std::string>{"These notes refer to the first edition.", "A symbol note. that goes on."}));
    // The symbol note between 2 and 3 does not end the block: note 3 still joins notes 1 and 2.
    EXPECT_EQ(symbols.blocks.at(0).size(), 3u);
}

TEST(PDFEndnoteBlocks, AStrayNumberAboveTheFirstLineIsItsNote) {
    // The number 14 stands alone at the top of the second page and its text follows on the next
    // line. The note must also carry on the block begun on the page before.
    NotesBook book({numberedNotes(1, 13), {"14", "Smith, Letters, p. 2."}});
    const EndnoteBlocks parsed = book.parsed();
    ASSERT_EQ(parsed.blocks.size(), 1u);
    EXPECT_EQ(parsed.blocks[0].at(14), "Smith, Letters, p. 2.");
    // A part heading before note 1 names the block.
    NotesBook parts({concatenated({{"Part Two"}, numberedNotes(1, 3)})});
    // Both entries point past this one-page book, yet the line above note 1 still names the block.
    parts.outline = {{"Part One", 1, 0}, {"Part Two", 5, 0}};
    EXPECT_EQ(parts.parsed().names, (std::vector<std::optional<std::string>>{"part two"}));
}

TEST(PDFEndnoteBlocks, NotesBelowChapterEndsAreReadWithTheNotesPages) {
    NotesBook book({{"Body text."}, numberedNotes(3, 4)});
    // The constructor gave every page the notes role. Page 0 has to become body, or "Body text."
    // would be read as a line of the notes.
    book.roles = {Role::body, Role::notes};
    // The key is the index of the page that the notes stand below. These lines come before those
    // of page 1, so the numbers run 1, 2, 3, 4 and form a single block: one heading and four notes
    // make the five lines counted below.
    book.below[0] = {NotesBelowBlock{std::nullopt, concatenated({{"Notes"}, numberedNotes(1, 2)})}};
    const std::vector<NoteLine> lines = noteLines({book.content, book.roles, book.pages, book.outline, book.below});
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines.front().text, "Notes");
    EXPECT_EQ(book.parsed().blocks.at(0).size(), 4u);
}

TEST(PDFEndnoteBlocks, TheSmallRulesOfTheParser) {
    EXPECT_TRUE(bracketsClosed("(a) b"));
    // Two brackets open and only one closes.
    EXPECT_FALSE(bracketsClosed("(a (b)"));
    EXPECT_TRUE(namesAPart("Chapter Twelve", {}, false));
    EXPECT_TRUE(namesAPart("Part Two", {}, false));
    // Without heading type (the last argument) a plain title needs a match among the lower-case
    // titles, which may be longer than the line. With it no match is needed, but a final period or
    // a lower-case first letter still rules the line out.
    EXPECT_TRUE(namesAPart("The Crossing", {"the crossing home"}, false));
    EXPECT_FALSE(namesAPart("The Crossing", {}, false));
    EXPECT_TRUE(namesAPart("The Crossing", {}, true));
    EXPECT_FALSE(namesAPart("The end.", {}, true));
    EXPECT_FALSE(namesAPart("chapter two", {}, true));
    const std::vector<std::string> texts{"1 One.", "3 Three.", "2 Two."};
    // Numbers after the 1 need not be in order. With the same last argument of 5, a following 5 is
    // refused while a following 6 is accepted.
    EXPECT_TRUE(startsABlock(texts, 0, 5));
    EXPECT_FALSE(startsABlock({"1 One.", "5 Five."}, 0, 5));
    EXPECT_TRUE(startsABlock({"1 One.", "6 Six."}, 0, 5));
}

TEST(PDFEndnoteBlocks, AStopRequestedWhileParsingEndsItWithCancellation) {
    const NotesBook book({numberedNotes(1, 40)});
    // The stop is requested before the call, so the outcome does not depend on timing. parsed()
    // can't be used here, because it passes an empty token that can never report a stop.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(endnoteBlocks({book.content, book.roles, book.pages, book.outline, book.below}, stop.get_token()),
                 CancellationError);
}

}  // namespace PDFEndnoteBlocksTests
}  // namespace auren

/*
 * Checks how reference markers in body text are matched to footnotes and endnotes, and how the
 * matched notes are then read out within paragraphs. Referenced builds a book in which one running
 * index ties together a marker's character in the text, its label in markers and its page in
 * markerPages. The pairing returned by resolve uses the same index as its key. Tests fill in
 * footnotes, endnote blocks, names and chapters after construction and before paired().
 */
#include "AurenContent/PDF/PDFNotePairing.hpp"

#include <gtest/gtest.h>

#include "AurenContent/PDF/PDFNoteText.hpp"

namespace auren {
namespace PDFNotePairingTests {

using namespace PDFBookStructure;
using PDFReader::PageLines;

// Needs an n for which markerScalar has a value, since the optional is dereferenced unchecked.
std::string mark(std::int64_t n) { return *markerScalar(n); }

// A book of body pages whose references are given per page; the markers are
// numbered in reading order.
struct Referenced {
    std::vector<PageLines> content;
    std::vector<Role> roles;
    std::vector<std::string> markers;
    std::map<std::int64_t, std::int64_t> markerPages;
    std::vector<std::vector<Note>> footnotes;
    std::vector<std::map<std::int64_t, std::string>> endnotes;
    std::vector<std::optional<std::string>> names;
    std::vector<OutlineEntry> chapters;

    // For {{"1", "2"}, {"1"}} the markers are 0 and 1 on page 0 and 2 on page 1, with the labels
    // "1", "2", "1". The index never restarts at a page, though labels may.
    explicit Referenced(const std::vector<std::vector<std::string>>& labelsByPage) {
        for (std::size_t page = 0; page < labelsByPage.size(); ++page) {
            std::string line = "Text";
            for (const std::string& label : labelsByPage[page]) {
                // markers.size() is the index of the label about to be added, so the push_back
                // must stay last in this loop. Moved up, it would shift both the page entry and
                // the character by one.
                markerPages[static_cast<std::int64_t>(markers.size())] = static_cast<std::int64_t>(page);
                line += " cited" + mark(static_cast<std::int64_t>(markers.size()));
                markers.push_back(label);
            }
            content.push_back({line});
        }
        // Roles and footnotes need one entry per page, so they are sized only once content is
        // complete.
        roles.assign(content.size(), Role::body);
        footnotes.assign(content.size(), {});
    }

    Pairing paired() const {
        return resolve({content, roles, markers, markerPages, footnotes, endnotes, names, chapters}, {});
    }
};

std::vector<std::string> numbers(int from, int to) {
    std::vector<std::string> labels;
    for (int n = from; n <= to; ++n) labels.push_back(std::to_string(n));
    return labels;
}

std::map<std::int64_t, std::string> block(const std::string& stem, int count) {
    std::map<std::int64_t, std::string> notes;
    for (int n = 1; n <= count; ++n) notes[n] = stem + " " + std::to_string(n);
    return notes;
}

TEST(PDFNotePairing, FootnotesOfTheCitingPageComeFirstAndAreTakenInTurn) {
    Referenced book({{"*", "*", "*"}, {"1"}});
    // Three "*" references share two "*" notes. They take them in order, and the third goes back
    // to the first one.
    book.footnotes[0] = {{"*", "left column"}, {"*", "right column"}};
    // The mark that began page 1 was moved to page 0's last line: its note is still page 1's.
    book.markerPages[3] = 1;
    // The character now stands in page 0's text while markerPages still says page 1, and the note
    // is looked up by the latter.
    book.content[0].back() += mark(3);
    book.content[1] = {"Text"};
    book.footnotes[1] = {{"1", "On the next page."}};
    const Pairing pairing = book.paired();
    EXPECT_EQ(pairing.notes, (std::map<std::int64_t, std::string>{
                                 {0, "left column"}, {1, "right column"}, {2, "left column"}, {3, "On the next page."}}));
    EXPECT_EQ(pairing.footnotesOnly, pairing.notes);
    EXPECT_FALSE(pairing.endnotesPaired);  // only footnotes: no endnote blocks
    EXPECT_TRUE(pairing.uncitedFootnotes.empty());
}

TEST(PDFNotePairing, EachChaptersReferencesFindTheirChaptersBlock) {
    std::vector<std::string> first = numbers(1, 30);
    std::vector<std::string> second = numbers(1, 25);
    Referenced book({first, second});
    book.endnotes = {block("one", 30), block("two", 25)};
    book.names = {"chapter 1", "chapter 2"};
    book.content[0].insert(book.content[0].begin(), "Chapter 1");
    book.content[1].insert(book.content[1].begin(), "Chapter 2");
    book.chapters = {{"Chapter 1", 0, 0}, {"Chapter 2", 1, 0}};
    Pairing pairing = book.paired();
    // Page 0 holds markers 0 to 29, so marker 30 is the "1" of chapter 2 and marker 54 its "25"
    // (30 + 24).
    EXPECT_EQ(pairing.notes.at(30), "two 1");
    EXPECT_EQ(pairing.notes.at(54), "two 25");
    EXPECT_TRUE(pairing.endnotesPaired);
    EXPECT_TRUE(pairing.uncited.empty());

    // Without chapters the restart at 1 moves on once all 30 were used...
    book.chapters.clear();
    EXPECT_EQ(book.paired().notes.at(30), "two 1");
    // ...and stays in the first block while one of them was not.
    Referenced gaps({numbers(2, 30), numbers(1, 25)});
    gaps.endnotes = {block("one", 30), block("two", 25)};
    const Pairing unpaired = gaps.paired();
    EXPECT_EQ(unpaired.notes.at(29), "one 1");
    EXPECT_EQ(unpaired.uncited.size(), 25u);  // all of the second block
}

TEST(PDFNotePairing, EndnotesArePairedWhenSixInTenFindTheirNote) {
    for (const int found : {6, 5}) {
        Referenced book({numbers(1, 10)});
        // The block holds only notes 1 to `found`, so with 6 the labels 7 to 10 find nothing. Six
        // of ten is just enough and five is not.
        book.endnotes = {block("note", found)};
        EXPECT_EQ(book.paired().endnotesPaired, found == 6) << found;
    }
}

TEST(PDFNotePairing, ParagraphsReadTheirNotesAfterTheSentenceThatCitesThem) {
    const std::vector<std::string> markers{"1", "2", "3"};
    const std::map<std::int64_t, std::string> notes{{0, "Westphalia."}, {2, "At the end"}};
    // The note waits for the end of the sentence, "in 1648.", instead of splitting it at the
    // marker.
    EXPECT_EQ(expand("The treaty was signed" + mark(0) + " in 1648. Peace followed.", notes, markers, {}),
              (std::vector<std::string>{"The treaty was signed in 1648.", "Footnote: Westphalia.", "Peace followed."}));
    EXPECT_EQ(expand("A plain paragraph.", notes, markers, {}), std::vector<std::string>{"A plain paragraph."});
    // Marker 1 has no note. It is dropped, and a paragraph left with only spaces yields nothing at
    // all.
    EXPECT_EQ(expand("  " + mark(1) + " ", notes, markers, {}), std::vector<std::string>{});
    EXPECT_EQ(expand("One. Two" + mark(2), notes, markers, {}),
              (std::vector<std::string>{"One. Two", "Footnote: At the end."}));
    // The last argument lists markers that are really text. Marker 1 is written back as its label
    // "2", which gives "m2".
    EXPECT_EQ(expand("Area in m" + mark(1) + ".", notes, markers, {1}), std::vector<std::string>{"Area in m2."});

    // In both calls marker 1 has no note. A "3" between 2 and 4 is still taken for a reference,
    // but a "2" after 15 is taken for text.
    EXPECT_EQ(textMarkers({"2", "3", "4"}, {{0, "a"}, {2, "c"}}), std::set<std::int64_t>{});
    EXPECT_EQ(textMarkers({"15", "2"}, {{0, "a"}}), std::set<std::int64_t>{1});
    // The fuller name wins over the shorter "chapter", and a block without a name is passed over.
    // In the next call an empty name must not match, although every title begins with an empty
    // string.
    EXPECT_EQ(namedBlock({std::nullopt, "chapter 2", "chapter"}, std::string("chapter 2 the sea")), 1u);
    EXPECT_EQ(namedBlock({"", "chapter"}, std::string("chapter 2")), 1u);
    EXPECT_EQ(namedBlock({"chapter 3"}, std::nullopt), std::nullopt);
}

}  // namespace PDFNotePairingTests
}  // namespace auren

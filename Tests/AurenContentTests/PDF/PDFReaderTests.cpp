/*
 * Checks how PDFs become a ReadableDocument, from the helpers that clean titles, weigh font sizes,
 * find headings and make bylines up to PDFReader::document on whole files. The helper tests pass
 * hand-made pages, paragraphs and chapters, so a rule can fail there without any PDF being parsed.
 * The file tests draw PDFs with DrawnPDF into a TemporaryFolder and then read them back by path.
 * Unreadable files are judged by the exact sentence of their error, and a drawn book by comparison
 * with a stored JSON fixture.
 */
#include "AurenContent/PDF/PDFReader.hpp"

#include <gtest/gtest.h>

#include "AurenContent/PDF/PDFBookAssembly.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "DrawnPDF.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace PDFReaderTests {

using testsupport::DrawnPDF;
using testsupport::TemporaryFolder;
using Section = ReadableDocument::Section;

TEST(PDFReader, DeclaredTitlesLoseAWordProcessorsPrefixAndFileSuffix) {
    // The prefix decides whether anything is cut: "Report.docx" keeps its suffix because no
    // "Microsoft Word - " stands before it, and the lower-case prefix is not recognised. The
    // suffix itself matches in either case, as ".DOCX" shows. A title of blanks becomes an empty
    // string.
    const std::pair<std::string, std::string> cases[] = {
        {"Microsoft Word - Report.DOCX", "Report"},
        {"Microsoft PowerPoint - Slides.ppt", "Slides"},
        {"Report.docx", "Report.docx"},
        {"microsoft word - Report", "microsoft word - Report"},
        {"  \t ", ""},
    };
    for (const auto& [title, expected] : cases) EXPECT_EQ(PDFReader::cleanTitle(title), expected) << title;
}

TEST(PDFReader, TheBodySizeAndTheSmallRunsComeFromThePagesFonts) {
    using PDFReader::StyledPage;
    // 600 units at 10 pt and 600 at 12 pt: 12 wins the tie.
    const StyledPage tie{std::string(600, 'a') + "\n" + std::string(599, 'b'), {{0, 601, 10}, {601, 599, 12}}};
    // The runs are offset, length and size. Here 10 pt covers 601 units, line feed included,
    // against 599 at 12 pt, so the size with the most text wins even though it is the smaller one.
    EXPECT_EQ(PDFReader::bookPages({tie}, {}).bodySize, 10);
    const StyledPage even{std::string(600, 'a') + std::string(600, 'b'), {{0, 600, 10}, {600, 600, 12}}};
    // With 600 units each, the larger size is taken, so the result does not hang on the order of
    // the runs.
    EXPECT_EQ(PDFReader::bookPages({even}, {}).bodySize, 12);
    // A run of size 0 and a page that is absent give no size to count, and the body size stays 0.
    EXPECT_EQ(PDFReader::bookPages({StyledPage{"x", {{0, 1, 0}}}, std::nullopt}, {}).bodySize, 0);

    // "word12 next13 text*" with 12 at 8 pt, 13 at 8.5 pt and "text" at 8 pt under body 10.
    const std::string text = " word12 next13 small\nword12 again";
    // Offsets count from the raw text with its leading space: "12" sits at 5 and 6, "13" at 12 and
    // 13, "small" at 15 to 19, the line feed at 20. The runs must cover the text without gaps, so
    // a changed word means shifting each run after it. The 10 pt runs add up to 22 units, which
    // makes 10 the body size.
    const StyledPage page{text,
                          {{0, 5, 10}, {5, 2, 8}, {7, 5, 10}, {12, 2, 8.5}, {14, 1, 10}, {15, 5, 8}, {20, 1, 10},
                           {21, 4, 10}, {25, 2, 8}, {27, 6, 10}}};
    const PDFReader::BookPages pages = PDFReader::bookPages({page}, {});
    ASSERT_EQ(pages.pages.size(), 1u);
    const PDFBookStructure::Page& record = pages.pages[0];
    // The leading space is gone from the page text, and the offsets of the small runs have to move
    // with it.
    EXPECT_EQ(record.text, "word12 next13 small\nword12 again");
    // Small runs are looked up by the cleaned line they stand in, not by position on the page.
    const auto& runs = record.smallRuns.at("word12 next13 small");
    ASSERT_EQ(runs.size(), 1u);
    // Raw offset 5 becomes 4 once the leading space is dropped. The "13" at 8.5 pt is too near the
    // body size to count as small, and "small" at 8 pt is left out although it is set as small as
    // the "12".
    EXPECT_EQ(runs[0], (std::vector<PDFBookStructure::SmallRun>{{4, 2, "12"}}));
    EXPECT_EQ(record.lineSizes.at("word12 next13 small"), 10);

    std::stop_source stop;
    // The stop is requested before the call, so bookPages has to look at the token itself, even
    // for a single page.
    stop.request_stop();
    EXPECT_THROW(PDFReader::bookPages({page}, stop.get_token()), CancellationError);
}

TEST(PDFReader, ParagraphsWithoutChaptersFindTheirHeadings) {
    // Only "The Middle" turns into a heading inside the text. "One", "Two" and "Three" are short
    // lines in a row, "Not A Heading" follows a line that ends in a comma, and "1) Buy milk" is a
    // list item, so they stay paragraphs.
    const std::vector<std::string> paragraphs{"A Short Book", "It begins here, as books do.", "The Middle",
                                              "Then it goes on.", "One", "Two", "Three", "All three stayed paragraphs.",
                                              "It ends with a comma,", "Not A Heading", "After it.", "1) Buy milk",
                                              "And the end."};
    const ReadableDocument document = PDFReader::documentFromParagraphs(paragraphs, std::nullopt, "Ann");
    // With no declared title, the first paragraph supplies it and also becomes the level 1
    // heading.
    EXPECT_EQ(document.title, "A Short Book");
    EXPECT_EQ(document.author, "Ann");
    ASSERT_EQ(document.sections.size(), 2u);
    EXPECT_EQ(document.sections[0], (Section{"A Short Book", 1, {"It begins here, as books do."}}));
    EXPECT_EQ(document.sections[1],
              (Section{"The Middle", 2,
                       {"Then it goes on.", "One", "Two", "Three", "All three stayed paragraphs.", "It ends with a comma,",
                        "Not A Heading", "After it.", "1) Buy milk", "And the end."}}));
    // A first paragraph unlike the declared title stays a paragraph.
    const ReadableDocument declared = PDFReader::documentFromParagraphs({"Other Words", "Text."}, "The Title", std::nullopt);
    EXPECT_EQ(declared.title, "The Title");
    // "Other Words" does not become the level 1 title heading, but it still looks like a heading
    // before text and so opens a level 2 section.
    EXPECT_EQ(declared.sections, (std::vector<Section>{{"Other Words", 2, {"Text."}}}));
}

TEST(PDFReader, ChaptersBecomeLevelTwoSectionsWithoutTheirTitleReadTwice) {
    // Each chapter gives the index of its first paragraph and its title. Chapter one starts at
    // paragraph 1, where "CHAPTER ONE" and "The Start" together spell its title, so both are
    // dropped. Chapter three starts at paragraph 4, whose "Chapter Two" differs from the title and
    // is kept as text.
    const PDFBookStructure::Book book{{"Front Matter Title", "CHAPTER ONE", "The Start", "It began.", "Chapter Two",
                                       "It went on."},
                                      {{1, "Chapter One: The Start"}, {4, "Chapter Three"}}};
    const ReadableDocument document = PDFReader::document(book, std::nullopt, std::nullopt);
    EXPECT_EQ(document.title, "Front Matter Title");
    // Paragraph 0 lies before the first chapter and goes into a headless section of level 0, so no
    // text is lost.
    EXPECT_EQ(document.sections,
              (std::vector<Section>{{std::nullopt, 0, {"Front Matter Title"}},
                                    {"Chapter One: The Start", 2, {"It began."}},
                                    {"Chapter Three", 2, {"Chapter Two", "It went on."}}}));
    // Two chapters at paragraph 0 leave no text in front of them to take a title from, and the
    // declared title is blank, so the document has none.
    const PDFBookStructure::Book atZero{{"Text."}, {{0, "One"}, {0, "Two"}}};
    EXPECT_EQ(PDFReader::document(atZero, "  ", std::nullopt).title, std::nullopt);
}

TEST(PDFReader, ABylineNeedsANameTheFirstPagesPrintAsWords) {
    const std::vector<std::string> pages{"A Book", "by Jane Doe", "Text"};
    EXPECT_EQ(PDFBookStructure::byline(" Jane Doe ", pages), "By Jane Doe");
    // An address is refused even when the page prints it exactly, and the web address below even
    // when its words appear in order.
    EXPECT_EQ(PDFBookStructure::byline("jane@example.org", {"jane@example.org"}), std::nullopt);
    EXPECT_EQ(PDFBookStructure::byline("www.example.org", {"www example org"}), std::nullopt);
    // The name must match whole words: "Does" contains the letters of "Doe" but not the word.
    EXPECT_EQ(PDFBookStructure::byline("Doe", {"Does"}), std::nullopt);
    // Eight pages of other text put the name on the ninth, which is past the pages searched.
    std::vector<std::string> late(8, "Text");
    late.push_back("Jane Doe");
    EXPECT_EQ(PDFBookStructure::byline("Jane Doe", late), std::nullopt);
    EXPECT_EQ(PDFBookStructure::byline(std::nullopt, pages), std::nullopt);
}

// Turns the outcome into a string to compare: the message of an AurenError, or "read" when nothing
// is thrown. An exception of another type passes through and fails the test that called it.
std::string readingError(const std::string& path) {
    try {
        PDFReader::document(path, {});
    } catch (const AurenError& error) {
        return error.what();
    }
    return "read";
}

TEST(PDFReader, FilesThatAreNoReadablePDFHaveTheirSentence) {
    TemporaryFolder folder;
    const std::string root = folder.path().string();
    testsupport::writeFile(root + "/notes.pdf", "plain text, no PDF");
    EXPECT_EQ(readingError(root + "/notes.pdf"), "notes.pdf is not a readable PDF.");
    EXPECT_EQ(readingError(root + "/missing.pdf"), "missing.pdf is not a readable PDF.");

    // A page of pictures alone is a scan; a page of nothing is not.
    DrawnPDF scan;
    // The scan and the blank file below have the same empty page and differ only in the picture,
    // which alone decides between the advice on OCR and the suspicion of damage.
    scan.pages = {{}};
    scan.pictured = true;
    scan.write(root + "/scan.pdf");
    EXPECT_EQ(readingError(root + "/scan.pdf"), "scan.pdf has no text to read. Scanned PDFs need OCR, which is not supported.");
    DrawnPDF empty;
    empty.pages = {{}};
    empty.write(root + "/blank.pdf");
    EXPECT_EQ(readingError(root + "/blank.pdf"),
              "blank.pdf has no text to read: its pages hold neither text nor images, so the file may be damaged.");

    DrawnPDF text;
    text.pages = {DrawnPDF::prose({"Some text to read."})};
    text.write(root + "/open.pdf");
    // A file cut short is never taken for a scan.
    const std::string whole = testsupport::readFile(root + "/open.pdf");
    // A PDF keeps its cross-reference data and trailer at the end, so each cut loses them, even
    // the one that drops just 200 bytes. The check only rules out the sentence about scans:
    // another error, or a successful read, passes. The file must be longer than 200 bytes, or the
    // subtraction wraps around.
    for (const std::size_t kept : {whole.size() / 4, whole.size() / 2, whole.size() - 200}) {
        testsupport::writeFile(root + "/cut.pdf", whole.substr(0, kept));
        EXPECT_EQ(readingError(root + "/cut.pdf").find("Scanned"), std::string::npos) << kept;
    }
    // The qpdf program has to be on the path, as a failed command ends the test here. With a user
    // password set, the file cannot be opened without one, and the reader is given none.
    const std::string command = "qpdf --encrypt user owner 256 -- '" + root + "/open.pdf' '" + root + "/locked.pdf'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(readingError(root + "/locked.pdf"), "locked.pdf is password-protected.");

    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(PDFReader::document(root + "/open.pdf", stop.get_token()), CancellationError);
}

}  // namespace PDFReaderTests
}  // namespace auren

namespace auren {
namespace PDFReaderTests {

// A small book: a title page, contents, three chapters with 8 pt footnotes
// and page numbers, endnotes at the back, its outline and metadata.
DrawnPDF drawnBook() {
    DrawnPDF book;
    book.title = "A Drawn Book";
    book.author = "Jane Doe";
    using Piece = DrawnPDF::Piece;
    // A page is a list of lines and a line a list of pieces, each with its text and point size.
    book.pages.push_back({{{"A Drawn Book", 18}}, {{"by Jane Doe", 12}}});
    // The numbers listed here must agree with those drawn at the foot of the chapter pages: 3, 5
    // and 7.
    book.pages.push_back({{{"Contents", 14}}, {{"Chapter 1 . . . 3", 10}}, {{"Chapter 2 . . . 5", 10}}, {{"Chapter 3 . . . 7", 10}}});
    const auto chapter = [](const std::string& name, const std::string& cited, const std::string& note, int number) {
        DrawnPDF::Page page;
        page.push_back({{name, 14}});
        page.push_back({{"The morning came over the harbour slowly and the boats", 10}});
        page.push_back({{"went out one after the other into the grey water of the", 10}});
        // The citation is a 7 pt piece of its own between two 10 pt pieces, so one line mixes
        // sizes.
        page.push_back({{"bay while the town was still " + cited, 10}, {"1", 7, true}, {". Nobody watched them go.", 10}});
        page.push_back({{"By noon the wind had turned and the first of them came", 10}});
        page.push_back({{"back with nets as empty as they had been at dawn.", 10}});
        // An empty note leaves the foot of the page without one, although the text above still
        // cites 1.
        if (!note.empty()) page.push_back({{"1 " + note, 8}});
        page.push_back({{std::to_string(number), 10}});
        return page;
    };
    // Builds the page after a chapter's opening: body text and a page number, with no heading,
    // citation or note.
    const auto onward = [](const std::string& place, int number) {
        return DrawnPDF::Page{{{"In the afternoon the " + place + " filled with people who had", 10}},
                              {{"heard the news from the boats and wanted to see for", 10}},
                              {{"themselves what the sea had left them this time.", 10}},
                              {{std::to_string(number), 10}}};
    };
    book.pages.push_back(chapter("Chapter 1", "asleep", "The town is Stonehaven.", 3));
    book.pages.push_back(onward("square", 4));
    book.pages.push_back(chapter("Chapter 2", "quiet", "A Tuesday, by the harbour log.", 5));
    book.pages.push_back(onward("market", 6));
    // This chapter's citation has no note on its page. A note numbered 1 stands only on the Notes
    // page at the back.
    book.pages.push_back(chapter("Chapter 3", "dark", "", 7));
    book.pages.push_back(onward("quay", 8));
    book.pages.push_back({{{"Notes", 14}}, {{"1. On the harbour master's records, see the archive.", 10}},
                          {{"2. The nets were mended in the spring of that year.", 10}}});
    // Outline targets count pages from 0, one less than the printed number: Chapter 2 prints 5 and
    // is at index 4. A page added or removed above shifts the indexes after it.
    book.outline = {{"Cover", 0}, {"Contents", 1}, {"Chapter 1", 2}, {"Chapter 2", 4}, {"Chapter 3", 6}, {"Notes", 8}};
    (void)sizeof(Piece);
    return book;
}

TEST(PDFReader, ADrawnBookReadsAsItsStoredDocument) {
    TemporaryFolder folder;
    const std::string file = (folder.path() / "book.pdf").string();
    drawnBook().write(file);
    const ReadableDocument document = PDFReader::document(file, {});
    nlohmann::json json;
    to_json(json, document);
    const std::string stored = testsupport::readFile(std::string(AUREN_TEST_FIXTURES_DIR) + "/PDF/drawn-book.json");
    // The comparison is exact, so indentation, key order and the final line feed count as much as
    // the text. On a mismatch the whole JSON that was read is printed.
    EXPECT_EQ(json.dump(2) + "\n", stored) << json.dump(2);
}

}  // namespace PDFReaderTests
}  // namespace auren

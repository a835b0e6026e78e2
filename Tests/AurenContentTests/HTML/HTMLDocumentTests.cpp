/*
 * Small pages go through HTMLReader::document, and the ReadableDocument that comes back is
 * compared with written-out expectations. Most cases are body fragments that readBody wraps into a
 * page and paragraphsOf flattens, so they show text and paragraph breaks but no headings or
 * section borders. Tests about title, author, language or sections look at the document itself
 * instead. The last test calls the walker's counter and marker helpers and collapse directly, for
 * edges that are awkward to reach through a page. The tests share no state and can run in any
 * order; one needs a saved page from the fixtures directory.
 */
#include "AurenContent/HTML/HTMLDocument.hpp"

#include <gtest/gtest.h>

#include "AurenContent/HTML/HTMLWalker.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace HTMLDocumentTests {

using Section = ReadableDocument::Section;

// Joins the sections' paragraphs in document order. Headings are not paragraphs, so
// "<h1>Main</h1><p>More</p>" gives just "More".
std::vector<std::string> paragraphsOf(const ReadableDocument& document) {
    std::vector<std::string> all;
    for (const Section& section : document.sections)
        all.insert(all.end(), section.paragraphs.begin(), section.paragraphs.end());
    return all;
}

// The fragment is put inside html and body tags, so it cannot be used to test the head, the root's
// attributes or the bytes at the start of a page.
std::vector<std::string> readBody(const std::string& body) {
    return paragraphsOf(HTMLReader::document("<html><body>" + body + "</body></html>"));
}

TEST(HTMLDocument, BlocksBreakParagraphsAndLeftOutPartsAreNotRead) {
    using Paragraphs = std::vector<std::string>;
    // No-break spaces and line ends fold into one space, as in "a b c". A closed details keeps its
    // summary alone. The aria-hidden value is matched without regard to case, so "TRUE" hides and
    // "false" does not. Article and section break the text around them, while mark and the unknown
    // x-note run inline, which is why five pieces come out as "abcde".
    const std::pair<std::string, Paragraphs> cases[] = {
        {"<p>Hello <b>big</b> world</p><p>Next</p>", {"Hello big world", "Next"}},
        {"one<br>two", {"one", "two"}},
        {"<p>a\u00A0\u00A0b\n  c</p>", {"a b c"}},
        {"<details><summary>More</summary><p>Hidden</p></details>", {"More"}},
        {"<details open><summary>More</summary><p>Shown</p></details>", {"More", "Shown"}},
        {"<dialog>No</dialog><dialog open>Yes</dialog>", {"Yes"}},
        {"<div hidden>No</div><div aria-hidden=\"TRUE\">No</div><div aria-hidden=false>Yes</div>", {"Yes"}},
        {"<nav>No</nav><footer>No</footer><pre>No</pre><img alt=No><p>Yes</p>", {"Yes"}},
        {"<p style=\"display:none\">No</p><p style=\"display:block\">Yes</p>", {"Yes"}},
        {"<script>no()</script><style>p{}</style><form>No</form>Yes", {"Yes"}},
        {"a<article>b</article>c<section>d</section>e", {"a", "b", "c", "d", "e"}},
        {"a<x-note>b</x-note>c<mark>d</mark>e", {"abcde"}},
        {"<svg><title>Chart</title><text>No</text></svg>Yes", {"Yes"}},
        {"<template><p>No</p></template>Yes", {"Yes"}},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and streaming the
    // body tells which row failed.
    for (const auto& [body, expected] : cases) EXPECT_EQ(readBody(body), expected) << body;
}

TEST(HTMLDocument, ListItemsAreNumberedAsTheirListSays) {
    using Paragraphs = std::vector<std::string>;
    // A value attribute resets the count for the items after it: 3, then 10, then 11. A reversed
    // list without a start counts down from its number of items. Letters have no zero: 27 is 26 +
    // 1, so "AA", and 703 is 676 + 26 + 1, so "aaa". Numbers that letters or Roman numerals cannot
    // write, 0 and 4000 here, fall back to digits. A start that is too large or not wholly a
    // number is ignored and the list begins at 1. A nested list keeps its own count and the outer
    // one goes on with 2.
    const std::pair<std::string, Paragraphs> cases[] = {
        {"<ol start=\"3\" type=\"i\"><li>A</li><li value=\"10\">B</li><li>C</li></ol>", {"iii. A", "x. B", "xi. C"}},
        {"<ol reversed><li>A</li><li>B</li><li>C</li></ol>", {"3. A", "2. B", "1. C"}},
        {"<ol type=\"a\" start=\"0\"><li>A</li></ol>", {"0. A"}},
        {"<ol start=\"2000000000\"><li>A</li></ol>", {"1. A"}},
        {"<ol type=\"A\" start=\"27\"><li>A</li></ol>", {"AA. A"}},
        {"<ol type=\"a\" start=\"703\"><li>A</li></ol>", {"aaa. A"}},
        {"<ol type=\"i\" start=\"1994\"><li>A</li></ol>", {"mcmxciv. A"}},
        {"<ol type=\"I\" start=\"4000\"><li>A</li></ol>", {"4000. A"}},
        {"<ol start=\"-2\"><li>A</li></ol>", {"-2. A"}},
        {"<ol start=\" 5\"><li>A</li></ol>", {"5. A"}},
        {"<ol start=\"5x\"><li>A</li></ol>", {"1. A"}},
        {"<ul><li>A</li><li>B</li></ul>", {"A", "B"}},
        {"<ol><li>A<ol><li>a</li><li>b</li></ol></li><li>B</li></ol>", {"1. A", "1. a", "2. b", "2. B"}},
        {"<li>Stray</li>", {"Stray"}},
    };
    for (const auto& [body, expected] : cases) EXPECT_EQ(readBody(body), expected) << body;
}

TEST(HTMLDocument, TableRowsAreReadAsOneParagraphOfTheirCells) {
    using Paragraphs = std::vector<std::string>;
    // Cells are joined with "; " and an empty cell adds nothing, so "Ann", "" and "40" give "Ann;
    // 40" without a doubled separator. A heading inside a cell is plain cell text and starts no
    // section; otherwise "Head" would be missing from the flattened paragraphs. List markers are
    // kept.
    const std::pair<std::string, Paragraphs> cases[] = {
        {"<table><tr><th>Name</th><th>Age</th></tr><tr><td>Ann</td><td></td><td>40</td></tr></table>",
         {"Name; Age", "Ann; 40"}},
        {"<table><tr><td><h2>Head</h2> text</td></tr></table>", {"Head text"}},
        {"<table><tr><td><ol><li>x</li></ol></td></tr></table>", {"1. x"}},
    };
    for (const auto& [body, expected] : cases) EXPECT_EQ(readBody(body), expected) << body;
}

TEST(HTMLDocument, HeadingsStartSectionsAndTheFirstTopHeadingIsTheTitle) {
    // The head offers a title and an empty author on purpose, to show which source wins when
    // several are present.
    const ReadableDocument document = HTMLReader::document(
        "<html lang=\" de \"><head><title>Page  title</title><meta name=author content=\"\">"
        "<meta name=\"DC.Creator\" content=\"  Ann Lee \"></head><body><p>Before</p>"
        "<h2>Intro <span style=\"display:none\">x</span></h2><p>Text</p><h1>Main</h1><p>More</p></body></html>");
    // The h1 beats both the head's title element and the h2 that comes before it.
    EXPECT_EQ(document.title, "Main");
    // An author meta with empty content does not stop the search, so the later DC.Creator is used,
    // with its outer spaces trimmed.
    EXPECT_EQ(document.author, "Ann Lee");
    EXPECT_EQ(document.language, "de");
    // One section for the text ahead of any heading, then one for each of the two headings.
    ASSERT_EQ(document.sections.size(), 3u);
    // Text before the first heading gets a section with no heading and level 0.
    EXPECT_EQ(document.sections[0], (Section{std::nullopt, 0, {"Before"}}));
    // The hidden span leaves neither its "x" nor the space before it in the heading.
    EXPECT_EQ(document.sections[1], (Section{"Intro", 2, {"Text"}}));
    EXPECT_EQ(document.sections[2], (Section{"Main", 1, {"More"}}));
}

TEST(HTMLDocument, MetadataComesFromTheRootAndTheHead) {
    struct Case {
        std::string page;
        // An absent value is nullopt, not an empty string, so a blank lang attribute must come out
        // as no language at all.
        std::optional<std::string> title, author, language;
    };
    // The lang attribute wins over xml:lang, which serves when lang is missing. The title inside
    // an svg is a label of the drawing and must not become the page's title. In the last row the
    // author name beats dcterms.creator although it comes later, its case does not matter, and the
    // first of two authors is taken: "A", not "C" or "B".
    const Case cases[] = {
        {"<html><head><title> A\u00A0 b\n</title></head><body><p>x</p></body></html>", "A b", std::nullopt,
         std::nullopt},
        {"<html xml:lang=\"fr\"><body><p>x</p></body></html>", std::nullopt, std::nullopt, "fr"},
        {"<html lang=\"en-GB\" xml:lang=\"fr\"><body><p>x</p></body></html>", std::nullopt, std::nullopt, "en-GB"},
        {"<html lang=\" \"><body><svg><title>Chart</title></svg><p>x</p></body></html>", std::nullopt, std::nullopt,
         std::nullopt},
        {"<html><head><meta name=dcterms.creator content=C><meta name=AUTHOR content=A>"
         "<meta name=author content=B></head><body><p>x</p></body></html>",
         std::nullopt, "A", std::nullopt},
    };
    for (const Case& c : cases) {
        const ReadableDocument document = HTMLReader::document(c.page);
        EXPECT_EQ(document.title, c.title) << c.page;
        EXPECT_EQ(document.author, c.author) << c.page;
        EXPECT_EQ(document.language, c.language) << c.page;
    }
}

TEST(HTMLDocument, ThePagesCharsetAndLineEndsReachTheParser) {
    // The iso-8859-1 label is read as windows-1252, as browsers do. Bytes 0x93 and 0x94 therefore
    // become curly quotes (U+201C and U+201D) rather than control characters.
    const ReadableDocument latin = HTMLReader::document("<meta charset=iso-8859-1><p>\x93Quoted\x94 caf\xE9</p>");
    EXPECT_EQ(paragraphsOf(latin), std::vector<std::string>{"\xE2\x80\x9CQuoted\xE2\x80\x9D caf\xC3\xA9"});
    // An unknown label counts as no declaration. The lone byte 0x81 is not valid UTF-8, so the
    // page is read as windows-1252, where it becomes U+0081, written C2 81.
    const ReadableDocument unknown = HTMLReader::document("<meta charset=no-such><p>\x81</p>");
    EXPECT_EQ(paragraphsOf(unknown), std::vector<std::string>{"\xC2\x81"});
    // The UTF-8 byte order mark outranks the meta. Read as the declared charset, C3 A9 would turn
    // into two characters instead of one.
    const ReadableDocument marked = HTMLReader::document("\xEF\xBB\xBF<meta charset=iso-8859-1><p>caf\xC3\xA9</p>");
    EXPECT_EQ(paragraphsOf(marked), std::vector<std::string>{"caf\xC3\xA9"});
    // A CR LF pair and a lone CR each count as one line end, and the title folds each into a
    // single space.
    const ReadableDocument ends = HTMLReader::document("<title>a\r\nb\rc</title><p>x</p>");
    EXPECT_EQ(ends.title, "a b c");
}

TEST(HTMLDocument, AVeryDeepPageIsReadWithoutExhaustingTheStack) {
    // Every level is parsed; past its nesting limit the walk reads flat.
    std::string page = "<html><body><p>Before</p>";
    // The levels are closed again below, so "After" lies outside them and shows that the walk
    // finds its way back to the outer text.
    for (int level = 0; level < 100'000; ++level) page += "<div>";
    page += "Deep";
    for (int level = 0; level < 100'000; ++level) page += "</div>";
    page += "<p>After</p></body></html>";
    const std::vector<std::string> paragraphs = paragraphsOf(HTMLReader::document(page));
    // The nested divs are blocks, so "Deep" must stay apart from its neighbours and not merge with
    // either.
    EXPECT_EQ(paragraphs, (std::vector<std::string>{"Before", "Deep", "After"}));
}

// `count` lines that each open `opening` and never close it, then `last`.
std::string unclosed(int count, const std::string& opening, const std::string& line, const std::string& last) {
    std::string page = "<html><body>";
    // Numbers start at 1. With "<ul><li>" and "Item " the body begins "<ul><li>Item 1", a line
    // end, then "<ul><li>Item 2", each list opened inside the item before it.
    for (int number = 1; number <= count; ++number) page += opening + line + std::to_string(number) + "\n";
    return page + last + "</body></html>";
}

TEST(HTMLDocument, ElementsNestedPastAnyLimitKeepTheirTextAndBreaks) {
    // Expected texts such as "Item 400 Last." spell this number out, so they have to change
    // together with it.
    const int deep = 400;
    // Each line's text is `line` and its number, in order; `count`
    // paragraphs (a line each, or all in one), the last ending with `last`.
    struct Case {
        const char* name;
        std::string page;
        std::string line;
        std::size_t count;
        std::string last;
    };
    const Case cases[] = {
        {"unclosed font, a line break each", unclosed(deep, "<font>", "Paragraph number ", "<br>The end."),
         "Paragraph number ", 2, "The end."},
        {"unclosed div around a paragraph", unclosed(deep, "<div class=c><p>", "Entry ", "</p>Done."), "Entry ",
         deep + 1, "Done."},
        {"list items in unclosed lists", unclosed(deep, "<ul><li>", "Item ", "Last."), "Item ", deep,
         "Item 400 Last."},
        // A table inside a cell is read into that cell.
        {"table cells in unclosed tables", unclosed(deep, "<table><tr><td>", "Cell ", "End."), "Cell ", 1,
         "Cell 400 End."},
        {"skipped parts deep inside", unclosed(deep, "<div><script>no()</script><p hidden>No</p><p>", "Kept ", "Out."),
         "Kept ", deep, "Kept 400 Out."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> paragraphs = paragraphsOf(HTMLReader::document(c.page));
        ASSERT_EQ(paragraphs.size(), c.count) << paragraphs.back();
        EXPECT_TRUE(paragraphs.back().ends_with(c.last)) << paragraphs.back();
        // Ending each paragraph with a line end lets one search run over the whole text while
        // paragraph borders stay visible.
        std::string all;
        for (const std::string& paragraph : paragraphs) all += paragraph + "\n";
        // The search respects case: "No" stands in the hidden paragraphs, while the "number" of
        // the first case does not match.
        EXPECT_EQ(all.find("No"), std::string::npos);
        std::size_t at = 0;
        for (int number = 1; number <= deep; ++number) {
            const std::string wanted = c.line + std::to_string(number);
            // Searching onward from the previous match checks order as well as presence, since a
            // line that came too early would not be found again.
            at = all.find(wanted, at);
            ASSERT_NE(at, std::string::npos) << wanted;
            at += wanted.size();
            // Where every line is a paragraph, it is the whole paragraph.
            if (c.count >= deep && number < deep) EXPECT_EQ(all[at], '\n') << wanted;
        }
    }

    // A heading's own text nested past the limit, and the metadata after it.
    std::string heading = "<html><head><title>T</title></head><body><h1>";
    // The spans are never closed, so the heading's end tag arrives with 5,000 elements still open
    // inside it.
    for (int level = 0; level < 5'000; ++level) heading += "<span>";
    heading += "Deep title</h1><p>Body</p>";
    for (int level = 0; level < 5'000; ++level) heading += "<div>";
    // This meta stands in the body, inside 5,000 open divs, and must still be found as the author.
    heading += "<meta name=author content=Ann></body></html>";
    const ReadableDocument titled = HTMLReader::document(heading);
    EXPECT_EQ(titled.title, "Deep title");
    EXPECT_EQ(titled.author, "Ann");
    // The heading's text goes to the title and is not repeated as a paragraph.
    EXPECT_EQ(paragraphsOf(titled), std::vector<std::string>{"Body"});
}

// A saved web page: a banner advertisement and the site's header before its
// article, an advertisement box inside it, related links and a footer after.
// Only the page's main content is read, so its first chapter is the article.
TEST(HTMLDocument, ASavedPageIsReadFromItsMainContentWithoutItsBanner) {
    // The directory comes from a macro that the build must define; it is not looked up at run
    // time.
    const ReadableDocument page = HTMLReader::document(
        testsupport::readFile(std::filesystem::path(AUREN_TEST_FIXTURES_DIR) / "HTML" / "saved-page-with-banner.html"));
    EXPECT_EQ(page.title, "City council approves new riverside park");
    // Two sections, both with headings: text from the banner or the site's header would have made
    // one without a heading in front of them.
    ASSERT_EQ(page.sections.size(), 2u);
    EXPECT_EQ(page.sections[0].heading, "City council approves new riverside park");
    EXPECT_EQ(page.sections[1].heading, "What comes next");
    const std::vector<std::string> paragraphs = paragraphsOf(page);
    ASSERT_EQ(paragraphs.size(), 2u);
    // Comparing just the beginnings keeps the test independent of the rest of the fixture's
    // wording.
    EXPECT_TRUE(paragraphs[0].starts_with("The city council voted on Tuesday")) << paragraphs[0];
    EXPECT_TRUE(paragraphs[1].starts_with("Work on the first paths begins")) << paragraphs[1];
}

TEST(HTMLDocument, ThePagesMainContentIsWhatItMarksSo) {
    using Paragraphs = std::vector<std::string>;
    // A role counts like its element and is matched without regard to case, so role="Main" acts as
    // main. A role without such a meaning, like "note", leaves the div readable.
    const std::pair<std::string, Paragraphs> cases[] = {
        {"<div>Ad</div><main><p>Story</p></main><p>After</p>", {"Story"}},
        {"<div>Ad</div><div role=\"Main\"><p>Story</p></div>", {"Story"}},
        // Every main part, in page order; one inside another is read once.
        {"<main>One</main><div>Ad</div><main>Two<main>Three</main></main>", {"One", "Two", "Three"}},
        // A hidden main is no content: the page is read as it is.
        {"<p>Intro</p><main hidden>Old</main><p>Text</p>", {"Intro", "Text"}},
        // Without a main part, the whole page.
        {"<div>Ad</div><article><p>Story</p></article>", {"Ad", "Story"}},
        // The roles of nav, aside and footer are left out as they are.
        {"<main><p>Story</p><div role=\"complementary\">Ad</div><div role=navigation>Links</div>"
         "<div role=\"contentinfo\">Imprint</div><div role=\"note\">Note</div></main>",
         {"Story", "Note"}},
    };
    for (const auto& [body, expected] : cases) EXPECT_EQ(readBody(body), expected) << body;
}

TEST(HTMLDocument, NothingReadableGivesADocumentWithoutSections) {
    // The script page does contain text, but none that is read, so it must be as empty as the page
    // with no bytes.
    for (const std::string page : {"", "<html></html>", "<!-- only a comment -->", "<script>x</script>"}) {
        EXPECT_TRUE(HTMLReader::document(page).isEmpty()) << page;
    }
}

TEST(HTMLDocument, TheWalkersSmallRulesHoldAtTheirEdges) {
    using HTMLReader::Walker;
    EXPECT_EQ(Walker::counter(std::string("+12")), 12);
    // The limit is 1,000,000,000 in either direction: one more is refused, and the next line shows
    // that the negative bound itself is accepted.
    EXPECT_EQ(Walker::counter(std::string("1000000001")), std::nullopt);
    EXPECT_EQ(Walker::counter(std::string("-1000000000")), -1'000'000'000);
    // Twenty digits do not fit into 64 bits, so the value has to be refused while parsing rather
    // than compared after it has wrapped.
    EXPECT_EQ(Walker::counter(std::string("99999999999999999999")), std::nullopt);
    EXPECT_EQ(Walker::counter(std::string("1 2")), std::nullopt);
    EXPECT_EQ(Walker::counter(std::string("+")), std::nullopt);
    EXPECT_EQ(Walker::itemMarker(26, "a"), "z.");
    // 702 is 26 * 26 + 26, the last number with two letters; 703 takes three.
    EXPECT_EQ(Walker::itemMarker(702, "a"), "zz.");
    EXPECT_EQ(Walker::itemMarker(0, "i"), "0.");
    // 3999 is the last number written in Roman numerals; from 4000 on the marker uses digits.
    EXPECT_EQ(Walker::itemMarker(3999, "I"), "MMMCMXCIX.");
    EXPECT_EQ(HTMLReader::collapse(" a\u00A0\tb \n"), "a b");
}

}  // namespace HTMLDocumentTests
}  // namespace auren

/*
 * Builds small ODT archives from XML fragments and checks what RichTextReader::document makes of
 * them: headings with their levels, list numbers, line breaks, title and author. The fragments go
 * through contentXML and metaXML, and readODT zips them together with the shared stylesXML, so the
 * styles named in a test resolve against both its own automatic styles and the common ones.
 * Heading sizes are judged against the body text, which is why tests of headings repeat bodyText.
 * The last test writes its archive itself, because readODT would add the part it needs to be
 * absent.
 */
#include "AurenContent/RichText/ODTImporter.hpp"

#include <gtest/gtest.h>

#include "AurenCore/Env/SystemEnv.hpp"

#include "AurenContent/RichText/RichTextReader.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "Support/OfficeZip.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace ODTImporterTests {

using testsupport::TemporaryFolder;
using testsupport::writeZip;
using Section = ReadableDocument::Section;

// Begins with a space so that it can follow an element name directly. Each part is an XML document
// of its own and has to declare its prefixes again.
const std::string namespaces =
    R"( xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0")"
    R"( xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0")"
    R"( xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0")"
    R"( xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0")"
    R"( xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0")"
    R"( xmlns:dc="http://purl.org/dc/elements/1.1/")"
    R"( xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0")";

// Common styles: 12 pt by default, "Big" at 150 % of a bold "Strong".
const std::string stylesXML = "<office:document-styles" + namespaces + R"xml(><office:styles>
  <style:default-style style:family="paragraph"><style:text-properties fo:font-size="12pt"/></style:default-style>
  <style:style style:name="Strong" style:family="paragraph"><style:text-properties fo:font-weight="bold"/></style:style>
  <style:style style:name="Big" style:family="paragraph" style:parent-style-name="Strong">
    <style:text-properties fo:font-size="150%"/></style:style>
  <style:style style:name="Emphatic" style:family="text"><style:text-properties fo:font-weight="700"/></style:style>
  <text:list-style style:name="Numbers">
    <text:list-level-style-number text:level="1" style:num-format="1" style:num-suffix="."/>
    <text:list-level-style-number text:level="2" style:num-format="a" style:num-suffix=")"/>
  </text:list-style>
  <text:list-style style:name="Letters">
    <text:list-level-style-number text:level="1" style:num-format="A"/>
  </text:list-style>
  <text:list-style style:name="Bullets">
    <text:list-level-style-bullet text:level="1" text:bullet-char="-"/>
  </text:list-style>
</office:styles></office:document-styles>)xml";

// Both arguments are inserted as they are, so they must be well-formed XML with special characters
// already escaped.
std::string contentXML(const std::string& automatic, const std::string& text) {
    return "<office:document-content" + namespaces + "><office:automatic-styles>" + automatic +
           "</office:automatic-styles><office:body><office:text>" + text +
           "</office:text></office:body></office:document-content>";
}

// Carries two different names on purpose: the tests expect the author to be the initial creator,
// "Ann Author", and not the "Editor" in dc:creator.
std::string metaXML(const std::string& title) {
    return "<office:document-meta" + namespaces + "><office:meta><dc:title>" + title +
           "</dc:title><meta:initial-creator>Ann Author</meta:initial-creator><dc:creator>Editor</dc:creator>"
           "</office:meta></office:document-meta>";
}

// Names no style, so it takes the 12 pt default. Its length lets that size outweigh the short
// styled paragraphs around it.
const std::string bodyText = "<text:p>This body paragraph is set in the size most of the document uses.</text:p>";

// Without meta the archive has no meta.xml at all, which is a different case from one whose title
// is blank. Calls that share a folder write to the same notes.odt, so a document has to be read
// before the next call, as it is here.
ReadableDocument readODT(const TemporaryFolder& folder, const std::string& content,
                         const std::optional<std::string>& meta = std::nullopt) {
    const auto url = folder / "notes.odt";
    std::vector<std::pair<std::string, std::string>> entries = {{"content.xml", content}, {"styles.xml", stylesXML}};
    if (meta) entries.emplace_back("meta.xml", *meta);
    writeZip(url, entries);
    return RichTextReader::document(url, RichTextReader::DocumentType::openDocument, SystemEnv::host());
}

// Text ahead of the first heading forms a section without a heading at level 0, so it shows up in
// the result as {nullopt, 0}.
std::vector<std::pair<std::optional<std::string>, std::int64_t>> headingsOf(const ReadableDocument& document) {
    std::vector<std::pair<std::optional<std::string>, std::int64_t>> headings;
    for (const Section& section : document.sections) headings.emplace_back(section.heading, section.level);
    return headings;
}

TEST(ODTImporter, OutlineLevelsAndStyledSizesGiveHeadings) {
    TemporaryFolder folder;
    // P2 gets its size through its parent Big: 150 % of the 12 pt default is 18 pt, and the bold
    // comes from Strong one step further up. P1 sets 14 pt itself. T1 turns bold off for a span
    // inside a bold paragraph.
    const std::string automatic =
        R"(<style:style style:name="P1" style:family="paragraph"><style:text-properties fo:font-size="14pt"/></style:style>
           <style:style style:name="P2" style:family="paragraph" style:parent-style-name="Big"/>
           <style:style style:name="T1" style:family="text"><style:text-properties fo:font-weight="normal"/></style:style>)";
    // Long and closed with a full stop, so it looks like body text; the outline level alone has to
    // make it a heading.
    const std::string longHeading = "A third-level heading that is long and ends with a full stop.";
    const auto document = readODT(
        folder, contentXML(automatic, bodyText + bodyText +
                                          "<text:h text:outline-level=\"3\">" + longHeading + "</text:h>" +
                                          "<text:h text:outline-level=\"8\">Eighth</text:h>" +
                                          "<text:p text:style-name=\"P2\">Styled Big</text:p>" + bodyText +
                                          "<text:p text:style-name=\"P1\">Fourteen Points</text:p>" +
                                          "<text:p text:style-name=\"Strong\">Bold By Style</text:p>" +
                                          "<text:p text:style-name=\"Strong\">One <text:span text:style-name=\"T1\">"
                                          "plain</text:span> word</text:p>" +
                                          "<text:p text:style-name=\"P1\"><text:tab/>1.<text:tab/>Tabbed</text:p>"));
    // Outline level 3 is kept, while 8 is brought down to 6, the deepest level. Without an outline
    // level the look decides: 18 pt gives level 1, 14 pt gives level 2, and a wholly bold
    // paragraph at the body's 12 pt gives level 2 as well.
    const std::vector<std::pair<std::optional<std::string>, std::int64_t>> expected = {
        {std::nullopt, 0}, {longHeading, 3}, {"Eighth", 6}, {"Styled Big", 1}, {"Fourteen Points", 2},
        {"Bold By Style", 2}};
    EXPECT_EQ(headingsOf(document), expected);
    // Neither paragraph becomes a heading, so both fall under "Bold By Style". The first is bold
    // only in part. The second has the same 14 pt style as "Fourteen Points" but starts with a
    // tabbed number; its leading tab is dropped and the inner one becomes a space.
    EXPECT_EQ(document.sections.back().paragraphs, (std::vector<std::string>{"One plain word", "1. Tabbed"}));
}

TEST(ODTImporter, ListItemsAreNumberedPerListAndLevel) {
    TemporaryFolder folder;
    // The inner list names no style and has to take level 2 of the enclosing "Numbers". The third
    // item already carries its number in the text.
    const std::string lists = R"(
      <text:list text:style-name="Numbers">
        <text:list-item><text:p>First</text:p>
          <text:list><text:list-item><text:p>Sub one</text:p></text:list-item>
                     <text:list-item><text:p>Sub two</text:p></text:list-item></text:list></text:list-item>
        <text:list-item><text:p>Second</text:p><text:p>More of the second</text:p></text:list-item>
        <text:list-item><text:p>3. Third</text:p></text:list-item>
      </text:list>
      <text:list text:style-name="Numbers"><text:list-item><text:p>Again</text:p></text:list-item></text:list>
      <text:list text:style-name="Numbers" text:continue-numbering="true">
        <text:list-item><text:p>Continued</text:p></text:list-item></text:list>
      <text:list text:style-name="Letters"><text:list-item><text:p>Lettered</text:p></text:list-item></text:list>
      <text:list text:style-name="Bullets"><text:list-item><text:p>Bullet</text:p></text:list-item></text:list>
      <table:table><table:table-row><table:table-cell><text:p>Cell</text:p></table:table-cell></table:table-row></table:table>
      <text:p>Line<text:line-break/>break<text:s text:c="3"/>spaced
  and wrapped<text:note><text:note-body><text:p>Note</text:p></text:note-body></text:note></text:p>)";
    const auto document = readODT(folder, contentXML("", lists));
    ASSERT_EQ(document.sections.size(), 1u);
    // An item's number goes to its first paragraph only, and "3. Third" is not numbered twice. A
    // new list restarts at 1 despite the same style, while continue-numbering goes on from "Again"
    // to 2. "Letters" sets no suffix and gets a full stop; the bullet leaves no marker. In the
    // last entry the line break stays, three spaces and the wrapped source line each shrink to one
    // space, and the note's text is left out.
    const std::vector<std::string> expected = {"1. First",    "a) Sub one",  "b) Sub two", "2. Second",
                                               "More of the second", "3. Third", "1. Again", "2. Continued",
                                               "A. Lettered", "Bullet",      "Cell",       "Line\nbreak spaced and wrapped"};
    EXPECT_EQ(document.sections[0].paragraphs, expected);
}

TEST(ODTImporter, MetaTitleWinsAndABlankOneGivesWayToTheFirstHeading) {
    TemporaryFolder folder;
    const std::string content = contentXML("", "<text:h text:outline-level=\"1\">Chapter</text:h>" + bodyText);
    const auto titled = readODT(folder, content, metaXML("The Book"));
    EXPECT_EQ(titled.title, "The Book");
    EXPECT_EQ(titled.author, "Ann Author");
    // A title of only a space counts as none, so the level 1 heading takes its place.
    EXPECT_EQ(readODT(folder, content, metaXML(" ")).title, "Chapter");
    // A first heading at level 2 names a part rather than the document, so with no meta.xml the
    // title stays empty.
    const auto second = readODT(folder, contentXML("", "<text:h text:outline-level=\"2\">Part</text:h>" + bodyText));
    EXPECT_EQ(second.title, std::nullopt);
}

TEST(ODTImporter, AnArchiveWithoutContentFailsNamingTheFile) {
    TemporaryFolder folder;
    // The archive itself is valid and has styles, so the error can only come from the absent
    // content.xml.
    writeZip(folder / "empty.odt", {{"styles.xml", stylesXML}});
    try {
        RichTextReader::document(folder / "empty.odt", RichTextReader::DocumentType::openDocument, SystemEnv::host());
        // Without this the test would pass when the import returns instead of throwing.
        ADD_FAILURE();
    } catch (const AurenError& error) {
        EXPECT_EQ(std::string(error.what()), "Could not read empty.odt: The document has no content.xml.");
    }
}

}  // namespace ODTImporterTests
}  // namespace auren

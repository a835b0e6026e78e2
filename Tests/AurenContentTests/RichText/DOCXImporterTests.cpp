/*
 * Writes small Word packages into a temporary folder, reads them back through RichTextReader and
 * checks the resulting sections, headings, levels, title and author. The helpers at the top put
 * together document, style, numbering and property XML, and readDOCX zips the chosen entries and
 * reads them. The later tests cover files that must be refused, with the exact message for each, a
 * symbolic link, and the size limit on an entry.
 */
#include "AurenContent/RichText/DOCXImporter.hpp"

#include <gtest/gtest.h>

#include "AurenCore/Env/SystemEnv.hpp"
#include <sys/stat.h>

#include "AurenContent/RichText/RichTextReader.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "Support/OfficeZip.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace DOCXImporterTests {

using testsupport::TemporaryFolder;
using testsupport::writeZip;
using Section = ReadableDocument::Section;

// Leaves w:document and w:body open; documentXML appends the closing tags.
const std::string wordHeader =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)";

// The paragraphs go in as raw XML, so callers must pass well-formed markup.
std::string documentXML(const std::string& paragraphs) { return wordHeader + paragraphs + "</w:body></w:document>"; }

// A paragraph of one run; `paragraphProperties` and `runProperties` go in
// w:pPr and w:rPr.
std::string paragraph(const std::string& text, const std::string& paragraphProperties = "",
                      const std::string& runProperties = "") {
    // The text is not escaped, so it must not contain markup characters. xml:space="preserve"
    // marks blanks at its edges as part of the text.
    return "<w:p><w:pPr>" + paragraphProperties + "</w:pPr><w:r><w:rPr>" + runProperties + "</w:rPr><w:t xml:space=\"preserve\">" +
           text + "</w:t></w:r></w:p>";
}

std::string style(const std::string& id) { return "<w:pStyle w:val=\"" + id + "\"/>"; }
// w:sz counts half-points, so 14 points is written as 28.
std::string size(int points) { return "<w:sz w:val=\"" + std::to_string(points * 2) + "\"/>"; }

// Styles: 12 pt defaults, built-in headings with their outline levels, a
// "Big" style of 18 pt based on a bold "Strong" one.
const std::string stylesXML = R"(<?xml version="1.0" encoding="UTF-8"?>
<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">
  <w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val="24"/></w:rPr></w:rPrDefault></w:docDefaults>
  <w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>
  <w:style w:type="paragraph" w:styleId="Heading3"><w:name w:val="heading 3"/><w:basedOn w:val="Normal"/>
    <w:pPr><w:outlineLvl w:val="2"/></w:pPr></w:style>
  <w:style w:type="paragraph" w:styleId="Heading8"><w:name w:val="heading 8"/><w:basedOn w:val="Normal"/></w:style>
  <w:style w:type="paragraph" w:styleId="Strong"><w:name w:val="Strong Para"/><w:rPr><w:b/></w:rPr></w:style>
  <w:style w:type="paragraph" w:styleId="Big"><w:name w:val="Big"/><w:basedOn w:val="Strong"/>
    <w:rPr><w:sz w:val="36"/></w:rPr></w:style>
</w:styles>)";

// Levels count from 0 in w:ilvl but from 1 in w:lvlText, so "%2)" is the counter of level 1, shown
// as "a)". Lists 1 and 4 share one definition, but 4 overrides the start with 5. The pattern of
// list 3 has no full stop after its letter.
const std::string numberingXML = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<w:numbering xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">
  <w:abstractNum w:abstractNumId="0">
    <w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/><w:lvlText w:val="%1."/></w:lvl>
    <w:lvl w:ilvl="1"><w:start w:val="1"/><w:numFmt w:val="lowerLetter"/><w:lvlText w:val="%2)"/></w:lvl>
  </w:abstractNum>
  <w:abstractNum w:abstractNumId="1">
    <w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/><w:lvlText w:val="o"/></w:lvl>
  </w:abstractNum>
  <w:abstractNum w:abstractNumId="2">
    <w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="upperLetter"/><w:lvlText w:val="%1"/></w:lvl>
  </w:abstractNum>
  <w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>
  <w:num w:numId="2"><w:abstractNumId w:val="1"/></w:num>
  <w:num w:numId="3"><w:abstractNumId w:val="2"/></w:num>
  <w:num w:numId="4"><w:abstractNumId w:val="0"/>
    <w:lvlOverride w:ilvl="0"><w:startOverride w:val="5"/></w:lvlOverride></w:num>
</w:numbering>)xml";

std::string coreXML(const std::string& title) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>)"
           R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" )"
           R"(xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>)" +
           title + "</dc:title><dc:creator>Ann Author</dc:creator></cp:coreProperties>";
}

// A numId of 0 means that the paragraph belongs to no list.
std::string item(const std::string& text, int numId, int level = 0) {
    return paragraph(text, "<w:numPr><w:ilvl w:val=\"" + std::to_string(level) + "\"/><w:numId w:val=\"" +
                               std::to_string(numId) + "\"/></w:numPr>");
}

// Sets no size of its own, so it takes the default from stylesXML, 12 pt. It is long so that this
// size outweighs the short headings around it.
const std::string bodyText = paragraph("This body paragraph is set in the size that most of the document uses.");

// Uses the same file name for each call, so a second call in one folder replaces the first
// package. The document already returned is a separate value and stays valid.
ReadableDocument readDOCX(const TemporaryFolder& folder, std::vector<std::pair<std::string, std::string>> entries) {
    const auto url = folder / "notes.docx";
    writeZip(url, entries);
    return RichTextReader::document(url, RichTextReader::DocumentType::officeOpenXML, SystemEnv::host());
}

// Outline levels count from 0, so 2 gives header level 3 and 1 gives level 2, while 9 stands for
// body text. Heading8 has no outline level in its style; its level comes from the heading style
// itself and is limited to 6.
TEST(DOCXImporter, HeadingStylesAndOutlineLevelsGiveHeaderLevels) {
    TemporaryFolder folder;
    // Long and ending in a full stop, so it does not look like a heading; the level from its style
    // has to decide.
    const std::string longHeading = "A third-level heading that is long and ends with a full stop.";
    const auto document =
        readDOCX(folder, {{"word/document.xml",
                           documentXML(paragraph(longHeading, style("Heading3")) + bodyText +
                                       paragraph("Eighth", style("Heading8")) +
                                       paragraph("Outlined", "<w:outlineLvl w:val=\"1\"/>") +
                                       paragraph("Body level", "<w:outlineLvl w:val=\"9\"/>"))},
                          {"word/styles.xml", stylesXML}});
    ASSERT_EQ(document.sections.size(), 3u);
    EXPECT_EQ(document.sections[0].heading, longHeading);
    EXPECT_EQ(document.sections[0].level, 3);
    EXPECT_EQ(document.sections[1], Section("Eighth", 6, {}));
    // The paragraph with level 9 opens no section and lands in the one before it.
    EXPECT_EQ(document.sections[2], Section("Outlined", 2, {"Body level"}));
}

// Against 12 pt body text, 18 pt gives level 1, while 14 pt and bold at body size both give level
// 2. Big gets its size from its own style, and Strong gives bold without a size.
TEST(DOCXImporter, SizesAndWeightsComeThroughRunsStylesAndDefaults) {
    TemporaryFolder folder;
    const auto document = readDOCX(
        folder, {{"word/document.xml",
                  documentXML(bodyText + bodyText + paragraph("Styled Big", style("Big")) + bodyText +
                              paragraph("Direct Fourteen", "", size(14)) + paragraph("Bold By Style", style("Strong")) +
                              paragraph("Not Bold After All", style("Strong"), "<w:b w:val=\"0\"/>") +
                              paragraph("Large Again", "", size(18)) +
                              "<w:p><w:r><w:rPr><w:sz w:val=\"36\"/></w:rPr><w:tab/><w:t>1.</w:t><w:tab/>"
                              "<w:t>Tabbed</w:t></w:r></w:p>")},
                 {"word/styles.xml", stylesXML}});
    // Reduced to heading and level, so that the whole outline is compared at once and a missing or
    // extra section shows.
    std::vector<std::pair<std::optional<std::string>, std::int64_t>> headings;
    for (const Section& section : document.sections) headings.emplace_back(section.heading, section.level);
    const std::vector<std::pair<std::optional<std::string>, std::int64_t>> expected = {
        {std::nullopt, 0}, {"Styled Big", 1}, {"Direct Fourteen", 2}, {"Bold By Style", 2}, {"Large Again", 1}};
    EXPECT_EQ(headings, expected);
    // The run's w:b of 0 switches off the bold of its Strong style, so the line stays body text
    // under "Bold By Style".
    EXPECT_EQ(document.sections[3].paragraphs, (std::vector<std::string>{"Not Bold After All"}));
    // Also 18 pt, yet not a heading, as it begins with a typed list number. The leading tab is
    // dropped and the one after the number becomes a space.
    EXPECT_EQ(document.sections[4].paragraphs, (std::vector<std::string>{"1. Tabbed"}));
}

// With no sizes to compare, a short bold line is not enough for a heading; it joins the body text
// in a first section without one.
TEST(DOCXImporter, WithoutAnySizesOnlyHeaderLevelsMakeHeadings) {
    TemporaryFolder folder;
    // No styles.xml: no size anywhere, and a heading style known by its id.
    const auto document = readDOCX(
        folder, {{"word/document.xml", documentXML(paragraph("Looks Like A Title", "", "<w:b/>") + bodyText +
                                                   paragraph("Real", "<w:outlineLvl w:val=\"0\"/>") +
                                                   paragraph("By Id", style("Heading2")))}});
    ASSERT_EQ(document.sections.size(), 3u);
    EXPECT_EQ(document.sections[0].heading, std::nullopt);
    EXPECT_EQ(document.sections[1].heading, "Real");
    // With no style definition to look up, level 2 can only come from the id Heading2.
    EXPECT_EQ(document.sections[2], Section("By Id", 2, {}));
}

// Each list counts on its own, and a step at an outer level restarts the inner one: after "2.
// Second" the next sub-item is "a)" again, not "c)". The entry "3. Third" already carries the
// number it would be given, and must not show it twice.
TEST(DOCXImporter, ListItemsAreNumberedPerListAndLevel) {
    TemporaryFolder folder;
    const auto document = readDOCX(
        folder, {{"word/document.xml",
                  documentXML(item("First", 1) + item("Sub one", 1, 1) + item("Sub two", 1, 1) + item("Second", 1) +
                              item("Sub again", 1, 1) + item("3. Third", 1) + item("Bullet", 2) + item("Lettered", 3) +
                              item("Restarted", 4) + item("Not a list", 0))},
                 {"word/numbering.xml", numberingXML}});
    ASSERT_EQ(document.sections.size(), 1u);
    // A bullet adds no marker to the text. The lettered list gets a full stop although its pattern
    // has none, and list 4 begins at its override of 5.
    const std::vector<std::string> expected = {"1. First",  "a) Sub one", "b) Sub two", "2. Second",   "a) Sub again",
                                               "3. Third",  "Bullet",     "A. Lettered", "5. Restarted", "Not a list"};
    EXPECT_EQ(document.sections[0].paragraphs, expected);
}

TEST(DOCXImporter, CorePropertiesTitleWinsAndABlankOneGivesWayToTheFirstHeading) {
    TemporaryFolder folder;
    // Both packages share this content, so only the title property can make the results differ.
    const std::string content = documentXML(paragraph("Chapter", "<w:outlineLvl w:val=\"0\"/>") + bodyText);
    const auto titled = readDOCX(folder, {{"word/document.xml", content}, {"docProps/core.xml", coreXML("The Book")}});
    EXPECT_EQ(titled.title, "The Book");
    EXPECT_EQ(titled.author, "Ann Author");
    // A title made only of blanks counts as none, so the first heading takes its place.
    const auto blank = readDOCX(folder, {{"word/document.xml", content}, {"docProps/core.xml", coreXML("  ")}});
    EXPECT_EQ(blank.title, "Chapter");
}

// Text inside a table cell or a hyperlink is kept, while the w:delText of a tracked deletion is
// dropped. A w:br becomes a line break within the same paragraph, and the blank before "text"
// survives through xml:space.
TEST(DOCXImporter, TablesAndLinksAreReadAndDeletedTextIsNot) {
    TemporaryFolder folder;
    const auto document = readDOCX(
        folder, {{"word/document.xml",
                  documentXML("<w:tbl><w:tr><w:tc>" + paragraph("Cell") + "</w:tc></w:tr></w:tbl>"
                              "<w:p><w:hyperlink><w:r><w:t>Linked</w:t></w:r></w:hyperlink>"
                              "<w:del><w:r><w:delText>gone</w:delText></w:r></w:del>"
                              "<w:r><w:t xml:space=\"preserve\"> text</w:t><w:br/><w:t>next</w:t></w:r></w:p>")}});
    ASSERT_EQ(document.sections.size(), 1u);
    EXPECT_EQ(document.sections[0].paragraphs, (std::vector<std::string>{"Cell", "Linked text\nnext"}));
}

// Each case fails at a different point: opening the file, recognising the zip, finding the main
// entry, or parsing it. All must give an invalidInput error whose message names the file without
// its folder.
TEST(DOCXImporter, UnreadableFilesFailWithOneSentenceNamingTheFile) {
    TemporaryFolder folder;
    testsupport::writeFile(folder / "text.docx", "Just some text, not a zip archive at all.");
    // A valid archive, so the failure can only be about the entry that is absent.
    writeZip(folder / "empty.docx", {{"word/other.xml", "<x/>"}});
    writeZip(folder / "broken.docx", {{"word/document.xml", "<w:document><unclosed>"}});
    // Opening a pipe for reading normally blocks until a writer opens it, and none does here; a
    // reader that simply opened the path would hang the test.
    ASSERT_EQ(::mkfifo((folder / "pipe.docx").c_str(), 0600), 0);  // never waited on
    const std::pair<const char*, std::string> cases[] = {
        {"text.docx", "Could not read text.docx: Not a zip archive."},
        {"empty.docx", "Could not read empty.docx: The document has no word/document.xml."},
        {"broken.docx", "Could not read broken.docx: word/document.xml is not well-formed XML."},
        {"missing.docx", "Could not read missing.docx: No such file or directory."},
        {"pipe.docx", "Could not read pipe.docx: It is not a regular file."},
    };
    for (const auto& [name, message] : cases) {
        try {
            RichTextReader::document(folder / name, RichTextReader::DocumentType::officeOpenXML, SystemEnv::host());
            // Reached only if the read did not throw. It records the failure without stopping, so
            // the remaining cases still run.
            ADD_FAILURE() << name;
        } catch (const AurenError& error) {
            EXPECT_EQ(error.kind(), AurenError::Kind::invalidInput) << name;
            EXPECT_EQ(std::string(error.what()), message) << name;
        }
    }
}

// The regular-file check has to look at the link's target; judged by itself, a link would be
// refused as the pipe is.
TEST(DOCXImporter, ALinkToADocumentIsReadThroughIt) {
    TemporaryFolder folder;
    writeZip(folder / "real.docx", {{"word/document.xml", documentXML(bodyText)}});
    std::filesystem::create_symlink(folder / "real.docx", folder / "link.docx");
    EXPECT_EQ(RichTextReader::document(folder / "link.docx", RichTextReader::DocumentType::officeOpenXML, SystemEnv::host()).sections.size(),
              1u);
}

TEST(DOCXImporter, AnEntryPastTheCapIsRefusedAsTooLarge) {
    TemporaryFolder folder;
    // 256 MiB and one byte of zeros deflate to a few hundred kilobytes.
    const std::string bomb = wordHeader + std::string((std::size_t{256} << 20) + 1 - wordHeader.size(), ' ');
    writeZip(folder / "bomb.docx", {{"word/document.xml", bomb}});
    try {
        RichTextReader::document(folder / "bomb.docx", RichTextReader::DocumentType::officeOpenXML, SystemEnv::host());
        ADD_FAILURE() << "read";
    } catch (const AurenError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Could not read bomb.docx: The document is too large: word/document.xml holds more than 256 MiB.");
    }
    // The cap is the request's.
    writeZip(folder / "small.docx", {{"word/document.xml", documentXML(bodyText)}});
    // The header alone is longer than 100 bytes, so even this small document is over the limit.
    RichTextReader::ImportRequest request{.url = folder / "small.docx",
                                          .type = RichTextReader::DocumentType::officeOpenXML,
                                          .entryLimit = 100};
    EXPECT_THROW(RichTextReader::document(request, SystemEnv::host()), AurenError);
    // The same file is accepted once the limit is 1 MiB, so the refusal above came from the limit
    // and not from the content.
    request.entryLimit = 1 << 20;
    EXPECT_EQ(RichTextReader::document(request, SystemEnv::host()).sections.size(), 1u);
}

}  // namespace DOCXImporterTests
}  // namespace auren

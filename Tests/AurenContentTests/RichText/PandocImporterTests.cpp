/*
 * Checks the RTF and RTFD import, which goes through the pandoc program, from both of its ends.
 * The first two tests read real RTF and set no PATH of their own, so they depend on the pandoc
 * that the reader finds. The third controls PATH to bring about a failing and an absent program.
 * The last one needs no program: it hands JSON straight to PandocImporter::fromJSON to reach trees
 * that the RTF sample does not produce.
 */
#include "AurenContent/RichText/PandocImporter.hpp"

#include <gtest/gtest.h>

#include "AurenCore/Env/SystemEnv.hpp"
#include <sys/stat.h>

#include "AurenContent/RichText/RichTextReader.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace PandocImporterTests {

using testsupport::TemporaryFolder;
using testsupport::writeFile;
using Section = ReadableDocument::Section;
using RichTextReader::DocumentType;

// RTF counts outline levels from 0, so outlinelevel0 is expected as level 1 and outlinelevel1 as
// level 2. The two ls1 paragraphs get their numbers from the list table by way of the override.
// Font sizes are in half points: the last paragraph, at 20 pt, is larger than the 18 pt chapter
// heading but has no outline level and must stay body text.
const std::string rtfDocument = R"({\rtf1\ansi\deff0{\fonttbl{\f0 Times;}}
{\info{\title The Book}{\author Ann Author}}
{\*\listtable{\list\listtemplateid1{\listlevel\levelnfc0\levelstartat1{\leveltext\'02\'00.;}{\levelnumbers\'01;}}\listid1}}
{\*\listoverridetable{\listoverride\listid1\listoverridecount0\ls1}}
\pard\plain\outlinelevel0\fs36 Chapter One\par
\pard\plain\fs24 Some text before the list.\par
\pard\plain\ls1\ilvl0 First\par
\pard\plain\ls1\ilvl0 Second\par
\pard\plain\outlinelevel1 A Section\par
\pard\plain\fs40 Large But Not A Heading\par
})";

TEST(PandocImporter, HeadingsListsAndPropertiesSurviveTheConversion) {
    TemporaryFolder folder;
    // A name that would be an option if it were passed as it is.
    writeFile(folder / "-o.rtf", rtfDocument);
    const ReadableDocument document = RichTextReader::document(folder / "-o.rtf", DocumentType::rtf, SystemEnv::host());
    EXPECT_EQ(document.title, "The Book");
    EXPECT_EQ(document.author, "Ann Author");
    ASSERT_EQ(document.sections.size(), 2u);
    EXPECT_EQ(document.sections[0],
              Section("Chapter One", 1, {"Some text before the list.", "1. First", "2. Second"}));
    EXPECT_EQ(document.sections[1], Section("A Section", 2, {"Large But Not A Heading"}));
}

TEST(PandocImporter, AnRTFDFolderIsReadThroughItsTXTFile) {
    TemporaryFolder folder;
    std::filesystem::create_directory(folder / "notes.rtfd");
    // An RTFD document is a folder whose text lies in TXT.rtf, so the same content must give the
    // same title and sections as the plain file.
    writeFile(folder / "notes.rtfd" / "TXT.rtf", rtfDocument);
    const ReadableDocument document = RichTextReader::document(folder / "notes.rtfd", DocumentType::rtfd, SystemEnv::host());
    EXPECT_EQ(document.title, "The Book");
    EXPECT_EQ(document.sections.size(), 2u);

    // The error names the folder the caller asked for, with the absent file as the reason.
    std::filesystem::create_directory(folder / "empty.rtfd");
    try {
        RichTextReader::document(folder / "empty.rtfd", DocumentType::rtfd, SystemEnv::host());
        ADD_FAILURE();
    } catch (const AurenError& error) {
        EXPECT_EQ(std::string(error.what()), "Could not read empty.rtfd: The folder holds no TXT.rtf.");
    }
}

TEST(PandocImporter, PandocsFailureAndAbsenceAreTheImportError) {
    TemporaryFolder folder;
    writeFile(folder / "notes.rtf", rtfDocument);
    std::filesystem::create_directory(folder / "bin");
    // Writes two lines to standard error; only the first is expected in the message, closed with a
    // full stop.
    writeFile(folder / "bin" / "pandoc", "#!/bin/sh\necho 'pandoc: unexpected end of input' >&2\necho more >&2\nexit 64\n");
    ::chmod((folder / "bin" / "pandoc").c_str(), 0755);
    std::filesystem::create_directory(folder / "empty");
    // The second PATH holds an empty folder, a relative entry and, after the last colon, an empty
    // entry, which by convention means the current directory. None of them may yield a program.
    const std::pair<std::string, std::string> cases[] = {
        {(folder / "bin").string(), "Could not read notes.rtf: pandoc: unexpected end of input."},
        {(folder / "empty").string() + ":relative:", "Could not read notes.rtf: The program pandoc, which reads RTF "
                                                     "documents, is not installed."},
    };
    for (const auto& [path, message] : cases) {
        try {
            RichTextReader::document({.url = folder / "notes.rtf", .type = DocumentType::rtf, .environment = {{"PATH", path}}}, SystemEnv::host());
            ADD_FAILURE() << path;
        } catch (const AurenError& error) {
            EXPECT_EQ(error.kind(), AurenError::Kind::invalidInput);
            EXPECT_EQ(std::string(error.what()), message);
        }
    }
}

TEST(PandocImporter, OddTreesOfPandocsJSONAreRead) {
    // The ordered list starts at 3 in lower-case letters with two parentheses, so its item is
    // marked "(c)". The block of unknown type, whose content is a bare number, and the empty note
    // must be skipped without failing the rest.
    const std::string json = R"({"pandoc-api-version":[1,22,2,1],"meta":{"author":{"t":"MetaList","c":[
        {"t":"MetaInlines","c":[{"t":"Str","c":"Ann"}]},{"t":"MetaString","c":"Bo"}]}},"blocks":[
        {"t":"OrderedList","c":[[3,{"t":"LowerAlpha"},{"t":"TwoParens"}],[[{"t":"Plain","c":[{"t":"Str","c":"Item"}]},
          {"t":"Para","c":[{"t":"Str","c":"Later"}]}]]]},
        {"t":"BulletList","c":[[{"t":"Para","c":[{"t":"Quoted","c":[{"t":"DoubleQuote"},[{"t":"Str","c":"Hi"}]]}]}]]},
        {"t":"Unknown","c":7},
        {"t":"Para","c":[{"t":"Strong","c":[{"t":"Str","c":"A"}]},{"t":"Note","c":[]},{"t":"LineBreak"},{"t":"Str","c":"B"}]}]})";
    const StyledText text = PandocImporter::fromJSON(json);
    EXPECT_EQ(text.author, "Ann, Bo");
    // Two paragraphs come from the one ordered item, one from the bullet item and one from the
    // closing block.
    ASSERT_EQ(text.paragraphs.size(), 4u);
    EXPECT_EQ(text.paragraphs[0].listMarker, "(c)");
    // An empty marker says that the paragraph continues a list item; a paragraph outside any list
    // has no marker at all, as the last one shows.
    EXPECT_EQ(text.paragraphs[1].listMarker, "");
    EXPECT_EQ(text.paragraphs[2].text(), "\u201CHi\u201D");
    EXPECT_EQ(text.paragraphs[2].listMarker, "\u2022");
    EXPECT_EQ(text.paragraphs[3].text(), "A\nB");
    EXPECT_EQ(text.paragraphs[3].listMarker, std::nullopt);
    // Output that cannot be parsed has to surface as AurenError, the type that callers of the
    // import catch.
    EXPECT_THROW(PandocImporter::fromJSON("not json"), AurenError);
}

}  // namespace PandocImporterTests
}  // namespace auren

/*
 * Drives the import of an old .doc file through RichTextReader::document with shell scripts in
 * place of soffice, so the outcome does not hang on an installed LibreOffice. Each test builds a
 * ConverterFixture from a script, and the request made from it leads the program search and the
 * cache into the fixture's folder. The scripts leave notes beside bin, seen and sleeper, which the
 * tests read once the import has returned. Failures are compared as whole sentences through
 * messageOf, and leftovers shows whether a conversion folder stayed behind.
 */
#include "AurenContent/RichText/DocConversion.hpp"

#include <gtest/gtest.h>

#include "AurenCore/Env/SystemEnv.hpp"
#include <signal.h>
#include <sys/stat.h>

#include <fstream>

#include "AurenContent/RichText/RichTextReader.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "Support/OfficeZip.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/WaitUntil.hpp"

namespace auren {
namespace DocConversionTests {

using testsupport::TemporaryFolder;
using testsupport::writeFile;
using RichTextReader::DocumentType;

// A stand-in for LibreOffice's soffice: it checks the arguments a headless
// conversion to DOCX takes (a private profile as a file URL, an output
// folder that exists, the input as an absolute path), notes the folders it
// was given and writes the fixture DOCX where soffice would.
const std::string converterScript = R"(#!/bin/sh
[ "$#" -eq 9 ] || { echo "Error: $# arguments" >&2; exit 2; }
case "$1" in -env:UserInstallation=file:///*/) ;; *) echo "Error: no private profile: $1" >&2; exit 2;; esac
[ "$2 $3 $4 $5 $6 $7" = "--headless --norestore --nolockcheck --convert-to docx --outdir" ] || { echo "Error: $*" >&2; exit 2; }
[ -d "$8" ] || { echo "Error: no output folder" >&2; exit 2; }
case "$9" in /*) ;; *) echo "Error: relative input $9" >&2; exit 2;; esac
[ -f "$9" ] || { echo "Error: no input" >&2; exit 2; }
echo "$8" > "$(dirname "$0")/../seen"
name=$(basename "$9")
cp "$(dirname "$0")/../fixture.docx" "$8/${name%.*}.docx"
)";

// A converter that never finishes, with a child of its own.
const std::string hangingScript = R"(#!/bin/sh
sleep 600 &
echo $! > "$(dirname "$0")/../sleeper"
wait
)";

// Outline level 0 makes the first paragraph a level 1 heading, which is why the import is expected
// to give the title "Converted" and one section holding only the second paragraph.
const std::string documentXML =
    R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)"
    R"(<w:p><w:pPr><w:outlineLvl w:val="0"/></w:pPr><w:r><w:t>Converted</w:t></w:r></w:p>)"
    R"(<w:p><w:r><w:t>From the old format.</w:t></w:r></w:p></w:body></w:document>)";

// The layout matters to the scripts: they find fixture.docx and write their notes one level above
// the folder they are started from, so soffice has to stay in a direct subfolder of this one.
struct ConverterFixture {
    TemporaryFolder folder;

    explicit ConverterFixture(const std::string& script) {
        std::filesystem::create_directory(folder / "bin");
        writeFile(folder / "bin" / "soffice", script);
        ::chmod((folder / "bin" / "soffice").c_str(), 0755);
        testsupport::writeZip(folder / "fixture.docx", {{"word/document.xml", documentXML}});
        // The content can be nonsense because the script only checks that the file exists. The
        // space in the name matters: a path split at it would give ten arguments where the script
        // accepts nine.
        writeFile(folder / "old report.doc", "not really a Word file");
    }

    // The first PATH entry does not exist, so the search has to go on to the second. No system
    // folder is listed, which keeps an installed soffice from being picked up.
    RichTextReader::ImportRequest request(std::chrono::milliseconds limit = std::chrono::milliseconds(60'000)) const {
        return {.url = folder / "old report.doc",
                .type = DocumentType::docFormat,
                .environment = {{"PATH", "/nowhere:" + (folder / "bin").string()},
                                {"XDG_CACHE_HOME", (folder / "cache").string()}},
                .conversionLimit = limit};
    }

    // The conversion folders left in the private temporary folder.
    std::size_t leftovers() const {
        std::size_t count = 0;
        // With an error code, a temporary folder that was never created yields an empty iteration
        // and a count of 0 instead of an exception.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder / "cache" / "Auren" / "tmp", error)) {
            count += entry.path().filename().string().starts_with("auren-doc-") ? 1 : 0;
        }
        return count;
    }
};

std::string messageOf(const RichTextReader::ImportRequest& request) {
    try {
        RichTextReader::document(request, SystemEnv::host());
    } catch (const AurenError& error) {
        // A non-fatal check, so the message is still returned and compared when the kind is wrong.
        EXPECT_EQ(error.kind(), AurenError::Kind::invalidInput);
        return error.what();
    }
    // Reached when the document is read after all; the caller's comparison then fails and shows
    // this text.
    return "no error";
}

TEST(DocConversion, SofficeConvertsInAPrivateFolderThatIsRemovedAfterwards) {
    const ConverterFixture fixture(converterScript);
    const ReadableDocument document = RichTextReader::document(fixture.request(), SystemEnv::host());
    EXPECT_EQ(document.title, "Converted");
    ASSERT_EQ(document.sections.size(), 1u);
    EXPECT_EQ(document.sections[0].paragraphs, std::vector<std::string>{"From the old format."});

    // The script wrote its eighth argument here, the output folder it was given. That is the one
    // way to learn the folder's name after it has been removed.
    std::ifstream seen(fixture.folder / "seen");
    std::string outputFolder;
    std::getline(seen, outputFolder);
    EXPECT_TRUE(outputFolder.starts_with((fixture.folder / "cache" / "Auren" / "tmp" / "auren-doc-").string()))
        << outputFolder;
    // An empty name would pass this check too, so it is the prefix check above that gives it
    // meaning.
    EXPECT_FALSE(std::filesystem::exists(outputFolder));
    EXPECT_EQ(fixture.leftovers(), 0u);
}

TEST(DocConversion, WithoutSofficeTheErrorNamesTheProgram) {
    const ConverterFixture fixture(converterScript);
    RichTextReader::ImportRequest request = fixture.request();
    // The script stays in bin, but PATH now names only the cache folder, which the fixture does
    // not fill.
    request.environment["PATH"] = (fixture.folder / "cache").string();
    EXPECT_EQ(messageOf(request),
              "Could not read old report.doc: The program soffice, from LibreOffice, is not installed.");
}

TEST(DocConversion, AConverterThatFailsOrWritesNothingIsTheImportError) {
    // In the first case the line on standard error becomes the reason, with a full stop added. In
    // the second the exit status is 0 but no DOCX was written, so success has to be judged by the
    // file as well.
    const std::pair<std::string, std::string> cases[] = {
        {"#!/bin/sh\necho 'Error: source file could not be loaded' >&2\nexit 1\n",
         "Could not read old report.doc: Error: source file could not be loaded."},
        {"#!/bin/sh\nexit 0\n", "Could not read old report.doc: soffice did not convert it to DOCX."},
    };
    for (const auto& [script, message] : cases) {
        // A fresh fixture for each script keeps one case's leftovers out of the other's count.
        const ConverterFixture fixture(script);
        EXPECT_EQ(messageOf(fixture.request()), message);
        EXPECT_EQ(fixture.leftovers(), 0u);
    }
}

TEST(DocConversion, AConverterThatHangsIsEndedAtTheLimitWithItsChildren) {
    const ConverterFixture fixture(hangingScript);
    EXPECT_EQ(messageOf(fixture.request(std::chrono::milliseconds(300))),
              "Could not read old report.doc: soffice did not finish converting it within 0.3 seconds.");
    EXPECT_EQ(fixture.leftovers(), 0u);

    std::ifstream file(fixture.folder / "sleeper");
    pid_t sleeper = 0;
    file >> sleeper;
    // A failed read leaves 0, and /proc/0/stat cannot be opened, so without this stop the wait
    // below would succeed at once.
    ASSERT_GT(sleeper, 0);
    // Killed with its group; once its new parent reaps it, the pid is gone.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        // The line begins like "1234 (sleep) S", so three reads reach the state. No such file
        // means the process is gone; Z means it has ended but has not been reaped yet, which
        // counts as ended too.
        std::ifstream stat("/proc/" + std::to_string(sleeper) + "/stat");
        std::string pid, name, state;
        if (!(stat >> pid >> name >> state)) return true;
        return state == "Z";
    }));
}

}  // namespace DocConversionTests
}  // namespace auren

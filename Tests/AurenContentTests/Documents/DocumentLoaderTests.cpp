/*
 * Loads small files of many kinds and compares the sections, the title or the exact failure
 * sentence. Most tests write their input into a temporary folder of their own and go through
 * `loaded`, or through `loadFailure` when an error is expected. Together they pin down that the
 * file's name chooses the reader, that text must decode, and that special files are refused. One
 * test redirects paths through a volume override, which stays in force for the rest of that test.
 */
#include "AurenContent/Documents/Loading/DocumentLoader.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AurenContent/ReadingFiles/ReadingFileError.hpp"
#include "AurenContent/ReadingPaths/ReadingOverrides.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenContentTests/PDF/DrawnPDF.hpp"
#include "Support/OfficeZip.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace DocumentLoaderTests {

using testsupport::TemporaryFolder;
using testsupport::writeFile;
using Section = ReadableDocument::Section;

// Lets exceptions through, so a test that expects success fails with the loader's own error.
ReadableDocument loaded(const std::filesystem::path& path) {
    return DocumentLoader::load(path.string(), SystemEnv::host());
}

// What loading the file throws: "<kind>: <sentence>", where the kind tells an
// AurenError of invalid input from the file error of opening it.
std::string loadFailure(const std::filesystem::path& path) {
    try {
        // The document is dropped, as only the exception matters. A file that loads after all
        // yields "no error", which then fails the comparison with the expected sentence.
        loaded(path);
    } catch (const AurenError& error) {
        return std::string(error.kind() == AurenError::Kind::invalidInput ? "invalid: " : "other: ") + error.what();
    } catch (const ReadingFileError& error) {
        return "file: " + error.message;
    }
    return "no error";
}

// A Unix socket bound at `path`, closed at the end of the scope.
class BoundSocket {
public:
    // Nothing is thrown when the socket cannot be made or bound; bound() then stays false, and the
    // test has to check it.
    explicit BoundSocket(const std::filesystem::path& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        // Zeroed first, and the copy leaves out the last byte, so the path always ends in a zero.
        // On Linux that leaves room for 107 characters, which the folder's path and the name must
        // fit together.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.string().copy(address.sun_path, sizeof address.sun_path - 1);
        bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    // Closing does not remove the socket's file; that stays in the folder until the folder goes.
    ~BoundSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor twice.
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;
    bool bound() const { return bound_; }

private:
    int fd_;
    bool bound_ = false;
};

TEST(DocumentLoader, TheExtensionsOfferedAreTheTwelveInTheirOrder) {
    // Compared as a whole list, so a changed order fails as well as a missing or added extension.
    EXPECT_EQ(std::vector<std::string_view>(DocumentLoader::supportedExtensions.begin(),
                                            DocumentLoader::supportedExtensions.end()),
              (std::vector<std::string_view>{"txt", "text", "md", "markdown", "html", "htm", "pdf", "rtf", "rtfd",
                                             "docx", "doc", "odt"}));
}

TEST(DocumentLoader, TheExtensionWhateverItsCaseChoosesMarkdownOrPlainText) {
    TemporaryFolder folder;
    const std::string text = "# Heading\n\nSome *marked* text.";
    // One text with two expected readings. As Markdown the # becomes a level and the asterisks
    // vanish; as plain text both stay, and the first line still becomes a heading of level 1.
    const std::vector<Section> markdown{Section("Heading", 1, {"Some marked text."})};
    const std::vector<Section> plain{Section("# Heading", 1, {"Some *marked* text."})};
    // Upper case does not matter, and only the last extension counts, so notes.md.txt is plain
    // text. An unknown extension or none at all is read as plain text too.
    const std::pair<const char*, const std::vector<Section>*> cases[] = {
        {"NOTES.MD", &markdown}, {"notes.Markdown", &markdown}, {"notes.txt", &plain}, {"notes.text", &plain},
        {"notes.log", &plain}, {"notes", &plain}, {"notes.md.txt", &plain},
    };
    for (const auto& [name, sections] : cases) {
        writeFile(folder / name, text);
        EXPECT_EQ(loaded(folder / name).sections, *sections) << name;
    }
    // A link is followed, and its own name chooses the reader.
    std::filesystem::create_symlink(folder / "notes.txt", folder / "link.md");
    EXPECT_EQ(loaded(folder / "link.md").sections, markdown);
}

TEST(DocumentLoader, TextIsDecodedAfterAMarkElseMustBeUTF8) {
    TemporaryFolder folder;
    // UTF-16 little-endian after its mark, with CR LF line ends.
    std::string utf16 = "\xFF\xFE";
    // Each byte followed by a zero byte is a little-endian UTF-16 unit. This works because the
    // characters used are all below U+0100: \xE9 becomes E9 00, which is U+00E9.
    for (const char c : std::string("Caf\xE9\r\n\r\nOpen.")) utf16 += std::string{c, '\0'};
    writeFile(folder / "marked.txt", utf16);
    EXPECT_EQ(loaded(folder / "marked.txt").sections, (std::vector<Section>{Section("Caf\u00e9", 1, {"Open."})}));

    // The mark has to be dropped before parsing, otherwise the line would not begin with # and
    // would not be taken for a heading.
    writeFile(folder / "marked.md", "\xEF\xBB\xBF# Heading\r\n\r\nText.\r\n");
    EXPECT_EQ(loaded(folder / "marked.md").sections, (std::vector<Section>{Section("Heading", 1, {"Text."})}));
    EXPECT_EQ(loaded(folder / "marked.md").title, "Heading");
}

TEST(DocumentLoader, AFileIsReadToItsEndWhateverSizeItShowsWhenOpened) {
    // The system's files show no size, yet hold text.
    const ReadableDocument status = loaded("/proc/self/status");
    // Stops the test here when nothing was read, as front() on an empty list is undefined.
    ASSERT_FALSE(status.sections.empty());
    // rfind with position 0 looks only at the start, so this asks whether the paragraph begins
    // with "Name:".
    EXPECT_EQ(status.sections.front().paragraphs.front().rfind("Name:", 0), 0u);
}

TEST(DocumentLoader, FilesThatCannotBeReadFailWithOneSentence) {
    TemporaryFolder folder;
    // A folder under a document's name: the extension alone does not make it readable.
    std::filesystem::create_directory(folder / "book.md");
    // C3 opens a two-byte UTF-8 sequence that never gets its second byte, so decoding must fail.
    writeFile(folder / "bad.md", "hi\xC3");
    writeFile(folder / "bad.txt", "hi\xC3");
    // The length is given because the bytes include zeros, at which a plain C string would stop.
    // C3 followed by 28 is not valid UTF-8, so this cannot pass as text.
    writeFile(folder / "book.epub", std::string("PK\x03\x04\x14\x00\x00\x00\x08\x00\xC3\x28mimetype", 20));
    writeFile(folder / "notes.log", "hi\xC3");
    // A code block is not counted as readable text, so a file with nothing else is refused like an
    // empty one.
    writeFile(folder / "code.md", "```\nlet x = 1\n```\n");
    writeFile(folder / "empty.txt", "");
    // The only content is a script, which is not reading text either.
    writeFile(folder / "blank.html", "<html><body><script>x()</script></body></html>");
    ASSERT_EQ(::mkfifo((folder / "pipe.md").c_str(), 0600), 0);  // never opened, so never waited on
    ASSERT_EQ(::mkfifo((folder / "pipe.pdf").c_str(), 0600), 0);
    const BoundSocket socket(folder / "socket.txt");
    // Without this check a socket that failed to bind would show up below as a missing file, with
    // a misleading message.
    ASSERT_TRUE(socket.bound());
    const std::string root = folder.path().string();
    // Two kinds of failure with different wording: "file:" sentences carry the full path,
    // "invalid:" ones just the file's name. FIFOs, sockets and devices fall under the second,
    // while a folder falls under the first.
    const std::pair<std::string, std::string> cases[] = {
        {root + "/missing.md", "file: Could not read " + root + "/missing.md: No such file or directory"},
        {root + "/book.md", "file: Could not read " + root + "/book.md: it is not a regular file."},
        {root + "/bad.md", "invalid: bad.md is not UTF-8 text."},
        {root + "/bad.txt", "invalid: bad.txt is not UTF-8 text."},
        // A kind the loader does not read says which kinds it reads.
        {root + "/book.epub",
         "invalid: book.epub is not UTF-8 text, and Murmel reads no other kind of .epub file. It reads UTF-8 text and "
         ".md, .markdown, .html, .htm, .pdf, .rtf, .rtfd, .docx, .doc and .odt files."},
        {root + "/notes.log",
         "invalid: notes.log is not UTF-8 text, and Murmel reads no other kind of .log file. It reads UTF-8 text and "
         ".md, .markdown, .html, .htm, .pdf, .rtf, .rtfd, .docx, .doc and .odt files."},
        {root + "/code.md", "invalid: No readable text found in code.md."},
        {root + "/empty.txt", "invalid: No readable text found in empty.txt."},
        {root + "/blank.html", "invalid: No readable text found in blank.html."},
        {root + "/pipe.md", "invalid: pipe.md is not a document file."},
        {root + "/pipe.pdf", "invalid: pipe.pdf is not a document file."},
        {root + "/socket.txt", "invalid: socket.txt is not a document file."},
        {"/dev/null", "invalid: null is not a document file."},
    };
    // EXPECT rather than ASSERT, so one wrong sentence does not hide the cases after it.
    for (const auto& [path, failure] : cases) EXPECT_EQ(loadFailure(path), failure) << path;
}

TEST(DocumentLoader, TheFileIsLookedAtThroughTheBoundVolume) {
    TemporaryFolder folder;
    std::filesystem::create_directory(folder / "volume");
    writeFile(folder / "volume" / "notes.md", "# On The Volume");
    ASSERT_EQ(::mkfifo((folder / "volume" / "pipe.md").c_str(), 0600), 0);
    const std::string root = folder.path().string();
    // Maps /notes.md to <root>/volume/notes.md for as long as the scope lives. The function refers
    // to `root`, which is declared earlier and so outlives it.
    const ReadingOverrides::Scope onVolume({.volume = [&](const std::string& path) { return root + "/volume" + path; }});
    EXPECT_EQ(loaded("/notes.md").title, "On The Volume");
    // The FIFO is found only under the volume, so the check of the file's type uses the mapped
    // path too, not just the reading of its text.
    EXPECT_EQ(loadFailure("/pipe.md"), "invalid: pipe.md is not a document file.");
}

TEST(DocumentLoader, EachReaderIsReachedAndItsErrorPassesAsItIs) {
    TemporaryFolder folder;
    writeFile(folder / "page.htm",
              "<html><head><title>Page</title></head><body><h1>The Page</h1><p>Hello &amp; welcome.</p></body></html>");
    testsupport::DrawnPDF pdf;
    pdf.pages = {testsupport::DrawnPDF::prose({"Some text to read in a book."})};
    // The upper-case extension also shows that case does not matter for the PDF reader.
    pdf.write(folder / "book.PDF");
    // word/document.xml is the archive's single entry, and that is enough for the reader to find
    // the text.
    testsupport::writeZip(
        folder / "letter.docx",
        {{"word/document.xml",
          R"(<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
          R"(<w:body><w:p><w:r><w:t>Dear reader.</w:t></w:r></w:p></w:body></w:document>)"}});
    // The title sits in the info group, apart from the body, so it must turn up as the title and
    // not among the paragraphs.
    const std::string rtf = R"({\rtf1\ansi\deff0{\fonttbl{\f0 Times;}}{\info{\title The Note}}\pard\plain Written in RTF.\par})";
    writeFile(folder / "note.rtf", rtf);
    std::filesystem::create_directory(folder / "book.rtfd");
    // An .rtfd document is a folder whose text is in TXT.rtf. Holding the same RTF as note.rtf, it
    // must give the same result.
    writeFile(folder / "book.rtfd" / "TXT.rtf", rtf);

    EXPECT_EQ(loaded(folder / "page.htm").sections, (std::vector<Section>{Section("The Page", 1, {"Hello & welcome."})}));
    // Text without a heading comes as a section with no title at level 0.
    EXPECT_EQ(loaded(folder / "book.PDF").sections,
              (std::vector<Section>{Section(std::nullopt, 0, {"Some text to read in a book."})}));
    EXPECT_EQ(loaded(folder / "letter.docx").sections, (std::vector<Section>{Section(std::nullopt, 0, {"Dear reader."})}));
    for (const char* name : {"note.rtf", "book.rtfd"}) {
        const ReadableDocument note = loaded(folder / name);
        EXPECT_EQ(note.title, "The Note") << name;
        EXPECT_EQ(note.sections, (std::vector<Section>{Section(std::nullopt, 0, {"Written in RTF."})})) << name;
    }

    // Unlike book.rtfd, a folder with this extension is no document, so it is refused for not
    // being a regular file.
    std::filesystem::create_directory(folder / "folder.html");
    // These hold perfectly good UTF-8, so their refusal shows that a failing reader does not fall
    // back to plain text.
    writeFile(folder / "broken.pdf", "plain text, no PDF");
    writeFile(folder / "broken.docx", "plain text, no zip");
    std::filesystem::create_directory(folder / "empty.rtfd");
    const std::string root = folder.path().string();
    const std::pair<std::string, std::string> cases[] = {
        {"folder.html", "file: Could not read " + root + "/folder.html: it is not a regular file."},
        {"broken.pdf", "invalid: broken.pdf is not a readable PDF."},
        {"broken.docx", "invalid: Could not read broken.docx: Not a zip archive."},
        {"empty.rtfd", "invalid: Could not read empty.rtfd: The folder holds no TXT.rtf."},
    };
    for (const auto& [name, failure] : cases) EXPECT_EQ(loadFailure(folder / name), failure) << name;
}

}  // namespace DocumentLoaderTests
}  // namespace auren

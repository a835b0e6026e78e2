/*
 * Checks how typed, dropped and pasted text becomes a reading source or a problem to show. Text
 * goes through parse, which yields either a ReadingSource or a ReadingSourceProblem; sources
 * gathers several such results from files, links and texts, in that order of preference. A
 * DirectoryCheck tells the parser whether a path is a folder, a file or absent, and fakeFiles
 * replaces the disk with a small map for it. The shown helper flattens each result to one line, so
 * that whole tables can be compared as strings.
 */
#include "AurenContent/ReadingLibrary/ReadingSourceParser.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace ReadingSourceParserTests {

namespace fs = std::filesystem;
using testsupport::TemporaryFolder;
using testsupport::writeFile;
using Parser = ReadingSourceParser::Parsed;

// Held as a std::string so that the expected messages can be joined with +.
const std::string kinds(ReadingSourceParser::kinds);

// A file system of a few paths: true for folders, false for files.
ReadingSourceParser::DirectoryCheck fakeFiles(std::map<std::string, bool> paths) {
    // The lambda owns the map, so the check stays valid after fakeFiles returns. An unlisted path
    // gives nullopt, which the parser reports as "No file at", distinct from false for an existing
    // file.
    return [paths = std::move(paths)](const std::string& path) -> std::optional<bool> {
        const auto found = paths.find(path);
        if (found == paths.end()) return std::nullopt;
        return found->second;
    };
}

// HOME must be set, because a std::string cannot be built from a null pointer.
std::string home() { return std::getenv("HOME"); }

std::string shown(const Parser& parsed) {
    if (const auto* problem = std::get_if<ReadingSourceProblem>(&parsed)) return "problem: " + problem->message;
    const auto& source = std::get<ReadingSource>(parsed);
    return (source.which == ReadingSource::Case::web ? "web: " : "file: ") +
           (source.which == ReadingSource::Case::web ? source.address : source.path());
}

TEST(ReadingSourceParser, TypedEntries) {
    // Book.rtfd and Folder are both folders here, so their different results come from the
    // extension: an .rtfd folder is accepted as a document. Notes.MD covers an extension in
    // capitals.
    const auto files = fakeFiles({{"/books/Moby Dick.pdf", false},
                                  {"/books/Notes.MD", false},
                                  {"/books/Book.rtfd", true},
                                  {"/books/Folder", true},
                                  {"/books/song.mp3", false},
                                  {home() + "/Report.docx", false}});
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"   \n\t ", "problem: Paste a link, or choose a file to read."},
        {"", "problem: Paste a link, or choose a file to read."},
        {"http://example.com/a", "problem: Only https:// links can be read. Try the https:// form of the link."},
        {"HTTP://example.com", "problem: Only https:// links can be read. Try the https:// form of the link."},
        {"https://", "problem: Not a valid web address: https://"},
        {"https://example.com/a/b?q=1#frag", "web: https://example.com/a/b?q=1#frag"},
        {"  HTTPS://Example.com/x \n", "web: HTTPS://Example.com/x"},
        {"example.com/a", "web: https://example.com/a"},
        {"news.bbc.co.uk", "web: https://news.bbc.co.uk"},
        {"report.pdf", "problem: Not a link or a file: \u201Creport.pdf\u201D. Paste an https:// link, or choose " +
                           kinds + "."},
        {"localhost", "problem: Not a link or a file: \u201Clocalhost\u201D. Paste an https:// link, or choose " +
                          kinds + "."},
        {"192.168.1.1", "problem: Not a link or a file: \u201C192.168.1.1\u201D. Paste an https:// link, or choose " +
                            kinds + "."},
        {"example.com:8080", "problem: Not a link or a file: \u201Cexample.com:8080\u201D. Paste an https:// link, "
                             "or choose " + kinds + "."},
        {"ftp://example.com/a", "problem: Not a link or a file: \u201Cftp://example.com/a\u201D. Paste an https:// "
                                "link, or choose " + kinds + "."},
        {"me@example.com", "problem: Not a link or a file: \u201Cme@example.com\u201D. Paste an https:// link, or "
                           "choose " + kinds + "."},
        {"/books/Moby Dick.pdf", "file: /books/Moby Dick.pdf"},
        {"/books/./Moby Dick.pdf", "file: /books/Moby Dick.pdf"},
        {"file:///books/Notes.MD", "file: /books/Notes.MD"},
        {"file:///books/Moby%20Dick.pdf", "file: /books/Moby Dick.pdf"},
        {"file://", "problem: Not a file address: file://"},
        {"~/Report.docx", "file: " + home() + "/Report.docx"},
        {"~/Missing.pdf", "problem: No file at ~/Missing.pdf."},
        {"/books/Book.rtfd", "file: /books/Book.rtfd"},
        {"/books/Folder", "problem: Folder is a folder. Choose " + kinds + "."},
        {"/books/song.mp3", "problem: song.mp3 cannot be read. Choose " + kinds + "."},
        {"/nowhere/a.pdf", "problem: No file at /nowhere/a.pdf."},
    };
    // The typed text is added to a failure, since the cases share this one assertion.
    for (const auto& [typed, expected] : cases) EXPECT_EQ(shown(ReadingSourceParser::parse(typed, files)), expected) << typed;
}

// Leaves out the second argument, so these paths are looked up on the real disk.
TEST(ReadingSourceParser, DefaultCheckAsksTheFileSystem) {
    TemporaryFolder folder;
    writeFile(folder / "Essay.TXT", "text");
    fs::create_directories(folder / "Pack.rtfd");
    fs::create_directories(folder / "Plain");
    // A link to a readable file is accepted, and the source keeps the link's own path instead of
    // its target's.
    fs::create_symlink(folder / "Essay.TXT", folder / "link.txt");
    const std::string base = folder.path().string();
    EXPECT_EQ(shown(ReadingSourceParser::parse(base + "/Essay.TXT")), "file: " + base + "/Essay.TXT");
    // The kind is found from ".TXT" without regard to case.
    EXPECT_EQ(std::get<ReadingSource>(ReadingSourceParser::parse(base + "/Essay.TXT")).kind(), "Text");
    EXPECT_EQ(shown(ReadingSourceParser::parse(base + "/link.txt")), "file: " + base + "/link.txt");
    EXPECT_EQ(shown(ReadingSourceParser::parse(base + "/Pack.rtfd")), "file: " + base + "/Pack.rtfd");
    EXPECT_EQ(shown(ReadingSourceParser::parse(base + "/Plain")),
              "problem: Plain is a folder. Choose " + kinds + ".");
    EXPECT_EQ(shown(ReadingSourceParser::parse(base + "/absent.md")), "problem: No file at " + base + "/absent.md.");
}

TEST(ReadingSourceParser, DropsAndPastes) {
    const auto files = fakeFiles({{"/books/a.pdf", false}, {"/books/b.md", false}, {"/books/c.exe", false}});
    // Lists the sources before the problems, so the expected lines show the order within each
    // group but not how the two were interleaved in the input. A ReadingSource converts to the
    // parser's variant, which lets shown format it.
    const auto shownAll = [](const ReadingSourceParser::Gathered& gathered) {
        std::vector<std::string> lines;
        for (const auto& source : gathered.sources) lines.push_back(shown(source));
        for (const auto& problem : gathered.problems) lines.push_back("problem: " + problem.message);
        return lines;
    };
    // Files win over links; the same file twice is kept once; order is kept.
    EXPECT_EQ(shownAll(ReadingSourceParser::sources({"file:///books/b.md", "https://x.org", "file:///books/a.pdf",
                                                     "file:///books/b.md", "file:///books/c.exe"},
                                                    {"https://example.com"}, {"example.org"}, files)),
              (std::vector<std::string>{"file: /books/b.md", "file: /books/a.pdf",
                                        "problem: c.exe cannot be read. Choose " + kinds + "."}));
    // Links (file URLs among them ignored) win over texts.
    EXPECT_EQ(shownAll(ReadingSourceParser::sources({}, {"file:///books/a.pdf", "https://example.com/1",
                                                         "http://example.com/2", "https://example.com/1"},
                                                    {"example.org"}, files)),
              (std::vector<std::string>{"web: https://example.com/1",
                                        "problem: Only https:// links can be read. Try the https:// form of the link."}));
    // Texts line by line: blank lines skipped, a problem does not stop the rest.
    EXPECT_EQ(shownAll(ReadingSourceParser::sources({}, {}, {"example.com\r\n \t\r\nnot a link\u2028/books/a.pdf"},
                                                    files)),
              (std::vector<std::string>{"web: https://example.com", "file: /books/a.pdf",
                                        "problem: Not a link or a file: \u201Cnot a link\u201D. Paste an https:// "
                                        "link, or choose " + kinds + "."}));
    // A text with nothing but blank lines gives neither a source nor a problem. This differs from
    // parse, which answers an empty entry with a request to paste a link.
    const auto nothing = ReadingSourceParser::sources({}, {}, {" \n "}, files);
    EXPECT_TRUE(nothing.sources.empty());
    EXPECT_TRUE(nothing.problems.empty());
}

TEST(ReadingSourceParser, LooksLikeAddress) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"example.com", true},         {"example.com/report.pdf", true}, {"münchen.de", true},
        {"a-b.example.org?x#y", true}, {"notes.md", false},              {"notes.md/", true},
        {"example", false},            {"example.c", false},             {"example.c0m", false},
        {"example..com", false},       {".example.com", false},          {"exa mple.com", false},
        {"user@example.com", false},   {"example.com:80", false},        {"10.0.0.1", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(ReadingSourceParser::looksLikeAddress(text), expected) << text;
}

}  // namespace ReadingSourceParserTests
}  // namespace auren

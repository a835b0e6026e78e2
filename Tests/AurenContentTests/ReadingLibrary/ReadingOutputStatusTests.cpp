/*
 * Checks how a saved book is judged against what its reading recorded: whether it is still there,
 * whether it is still the same file, and whether a changed file holds the recorded bytes. Tests
 * start from Published, which writes a real file and records its path, identity and digest; they
 * then alter the disk or the record and ask again. The questions build on each other: fileStatus
 * reports Changed with the version it found, revalidate hashes that version, and openVerified
 * opens a path on condition that it still has the checked identity.
 */
#include "AurenContent/ReadingLibrary/ReadingOutputStatus.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "AurenContent/ReadingFiles/ReadingFileIO.hpp"
#include "AurenContent/ReadingPaths/ReadingOverrides.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace ReadingOutputStatusTests {

namespace fs = std::filesystem;
using ReadingLibrary::FileStatus;
using ReadingLibrary::FileVersion;
using ReadingLibrary::Revalidation;
using testsupport::TemporaryFolder;
using testsupport::writeFile;

const std::string bookBytes = "the audio book's bytes";

// A finished reading whose book was published into a real folder.
struct Published {
    TemporaryFolder root;
    // Declared after root because members are initialized in declaration order and this path needs
    // the folder. Resolving the folder first leaves no symbolic link in the recorded path.
    std::string book = fs::canonical(root.path()).string() + "/Moby Dick.m4a";
    ReadingEntry entry;

    Published() {
        writeFile(book, bookBytes);
        entry = ReadingEntry::make(UUID::random(), dateFromUnixSeconds(1'718'007'300), ReadingSource::file("/b.txt"),
                                   std::nullopt, 1);
        entry.output = book;
        // The identity is read from the disk, so this has to come after the book is written. The
        // digest below is taken from the bytes in memory.
        entry.outputIdentity = ExclusivePublisher::FileIdentity::lookup(book);
        entry.outputSHA256 = ReadingFileIO::sha256(bookBytes);
    }

    // A new file with these bytes put in the book's place.
    void replaceWith(const std::string& bytes) const {
        // The old book still exists while the new file is written, so the two cannot share an
        // inode and the identity changes even when the bytes are equal. Truncating and rewriting
        // the book itself would keep its inode. The method is const because it alters the disk and
        // no member.
        writeFile(book + ".new", bytes);
        fs::rename(book + ".new", book);
    }
    // Dereferences an optional, so the book must exist when this is called.
    FileVersion version() const { return *FileVersion::of(book); }
};

TEST(ReadingOutputStatus, StatusOfTheRecordedPath) {
    const struct {
        const char* name;
        std::function<void(Published&)> change;
        // A function rather than a value, because Changed carries the version of the replacement,
        // which exists once change has run.
        std::function<FileStatus(const Published&)> expected;
    } cases[] = {
        {"the made file", [](Published&) {},
         [](const Published&) { return FileStatus{FileStatus::Available{bookBytes.size()}}; }},
        {"no output recorded", [](Published& p) { p.entry.output.reset(); },
         [](const Published&) { return FileStatus{FileStatus::Missing{}}; }},
        {"removed", [](Published& p) { fs::remove(p.book); },
         [](const Published&) { return FileStatus{FileStatus::Missing{}}; }},
        {"a folder in its place",
         [](Published& p) {
             fs::remove(p.book);
             fs::create_directory(p.book);
         },
         [](const Published&) { return FileStatus{FileStatus::Missing{}}; }},
        {"a link in its place",
         [](Published& p) {
             // The link leads to the very file that was recorded, yet the status is Missing: the
             // path itself has to be a regular file.
             fs::rename(p.book, p.book + ".real");
             fs::create_symlink(p.book + ".real", p.book);
         },
         [](const Published&) { return FileStatus{FileStatus::Missing{}}; }},
        // The same file edited in place keeps its identity.
        {"rewritten in place", [](Published& p) { std::ofstream(p.book, std::ios::trunc) << "other, longer bytes"; },
         [](const Published&) { return FileStatus{FileStatus::Available{19}}; }},
        {"replaced by a copy with the same bytes", [](Published& p) { p.replaceWith(bookBytes); },
         [](const Published& p) { return FileStatus{FileStatus::Changed{p.version()}}; }},
        {"replaced by other bytes", [](Published& p) { p.replaceWith("not the book"); },
         [](const Published& p) { return FileStatus{FileStatus::Changed{p.version()}}; }},
        {"no identity recorded", [](Published& p) { p.entry.outputIdentity.reset(); },
         [](const Published& p) { return FileStatus{FileStatus::Changed{p.version()}}; }},
    };
    // A fresh folder for each case keeps one change from reaching the next.
    for (const auto& test : cases) {
        Published published;
        test.change(published);
        EXPECT_EQ(ReadingLibrary::fileStatus(published.entry), test.expected(published)) << test.name;
    }
}

TEST(ReadingOutputStatus, AnUnreachableFolderIsUnavailableNeverMissing) {
    const Published published;
    // A volume whose folders cannot be looked into: its paths lead through a file.
    writeFile(published.root / "plain", "");
    const std::string plain = fs::canonical(published.root.path()).string() + "/plain";
    ReadingOverrides overrides;
    // The prefix "/unmounted" is 10 characters, so substr(10) keeps the slash:
    // "/unmounted/Books/Moby Dick.m4a" becomes plain + "/Books/Moby Dick.m4a". As plain is a
    // regular file, looking below it fails with "Not a directory". The message still names the
    // path as recorded, not the mapped one.
    overrides.volume = [plain](const std::string& path) {
        return path.rfind("/unmounted/", 0) == 0 ? plain + path.substr(10) : path;
    };
    {
        // The inner block ends this binding before the next part sets up its own overrides.
        const ReadingOverrides::Scope bound(overrides);
        ReadingEntry entry = published.entry;
        entry.output = "/unmounted/Books/Moby Dick.m4a";
        const FileStatus status = ReadingLibrary::fileStatus(entry);
        ASSERT_TRUE(std::holds_alternative<FileStatus::Unavailable>(status.state));
        EXPECT_THAT(std::get<FileStatus::Unavailable>(status.state).text,
                    testing::MatchesRegex("/unmounted/Books cannot be reached \\(.*Not a directory\\)"));
    }
    // A drive that is not connected.
    const std::string media = fs::canonical(published.root.path()).string() + "/media";
    fs::create_directories(media);
    // The media folder exists but has no "Stick" in it. The name in the message is the path's
    // first component below the volumes folder, so the missing volume is told apart from a missing
    // book.
    const ReadingOverrides::Scope volumes({.volumesFolder = media});
    ReadingEntry entry = published.entry;
    entry.output = media + "/Stick/Books/Moby Dick.m4a";
    EXPECT_EQ(ReadingLibrary::fileStatus(entry),
              (FileStatus{FileStatus::Unavailable{"the drive or share \u201CStick\u201D is not connected"}}));
}

TEST(ReadingOutputStatus, RevalidationHashesTheFoundFile) {
    const struct {
        const char* name;
        // Run after the version was found, before the hash.
        std::function<void(Published&)> change;
        // Left empty where nothing happens in between; the loop tests it before the call, since
        // calling an empty std::function throws.
        std::function<void(Published&)> afterFinding;
        bool cancelled;
        std::string answer;  // "same" (the found identity), "different", "unknown"
    } cases[] = {
        {"a copy with the same bytes", [](Published& p) { p.replaceWith(bookBytes); }, {}, false, "same"},
        {"moved away and back",
         [](Published& p) {
             // Renaming keeps the inode, so the file found afterwards still has the recorded
             // identity.
             fs::rename(p.book, p.book + ".away");
             fs::rename(p.book + ".away", p.book);
         },
         {}, false, "same"},
        {"other bytes", [](Published& p) { p.replaceWith("not the book"); }, {}, false, "different"},
        {"the digest recorded in upper case",
         [](Published& p) {
             // The bytes match, so the answer turns on the digest's text alone: the comparison is
             // case-sensitive.
             p.replaceWith(bookBytes);
             for (char& c : *p.entry.outputSHA256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         },
         {}, false, "different"},
        {"no digest recorded", [](Published& p) { p.entry.outputSHA256.reset(); }, {}, false, "different"},
        {"no output recorded", [](Published& p) { p.entry.output.reset(); }, {}, false, "different"},
        {"replaced again after it was found", [](Published& p) { p.replaceWith(bookBytes); },
         [](Published& p) { p.replaceWith(bookBytes); }, false, "unknown"},
        {"removed after it was found", [](Published&) {}, [](Published& p) { fs::remove(p.book); }, false, "unknown"},
        {"cancelled", [](Published& p) { p.replaceWith(bookBytes); }, {}, true, "unknown"},
    };
    for (const auto& test : cases) {
        Published published;
        test.change(published);
        // The version is taken after change and before afterFinding. That order opens the gap in
        // which a file can be swapped or removed between being found and being hashed.
        const FileVersion found = published.version();
        if (test.afterFinding) test.afterFinding(published);
        // Different means the file could be judged and does not match the record, or the record
        // lacks a path or digest. Unknown means no judgement was reached. The cancelled case uses
        // the same copy that otherwise answers Same, so the callback alone makes the difference.
        const Revalidation answer =
            ReadingLibrary::revalidate(published.entry, found, [&] { return test.cancelled; });
        if (test.answer == "same") {
            EXPECT_EQ(answer, (Revalidation{Revalidation::Same{found.identity}})) << test.name;
        } else if (test.answer == "different") {
            EXPECT_EQ(answer, (Revalidation{Revalidation::Different{}})) << test.name;
        } else {
            EXPECT_EQ(answer, (Revalidation{Revalidation::Unknown{}})) << test.name;
        }
    }
    // The copy's new identity differs from the recorded one: recording it is the caller's step.
    Published copied;
    copied.replaceWith(bookBytes);
    EXPECT_FALSE(copied.version().identity == *copied.entry.outputIdentity);
}

// Reads from the descriptor's current position until read returns zero or less, so an error ends
// the text just as the end of the file does.
std::string readAll(int descriptor) {
    std::string bytes;
    char buffer[256];
    for (ssize_t got; (got = ::read(descriptor, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(got));
    return bytes;
}

TEST(ReadingOutputStatus, OpenVerifiedReadsOnlyTheCheckedFile) {
    const Published published;
    const ExclusivePublisher::FileIdentity checked = *published.entry.outputIdentity;
    {
        const UniqueFD file = ReadingLibrary::openVerified(published.book, checked);
        ASSERT_TRUE(file.valid());
        // Swapped after the open: the descriptor still reads the checked file.
        published.replaceWith("swapped in");
        EXPECT_EQ(readAll(file.get()), bookBytes);
    }
    // Swapped between the check and the open, even by a copy of the same bytes.
    published.replaceWith(bookBytes);
    EXPECT_FALSE(ReadingLibrary::openVerified(published.book, checked).valid());
    // The checks below use the identity of the file now in place, so the link is refused for being
    // a link and not for an outdated identity.
    const ExclusivePublisher::FileIdentity copy = *ExclusivePublisher::FileIdentity::lookup(published.book);
    fs::create_symlink(published.book, published.book + ".link");
    EXPECT_FALSE(ReadingLibrary::openVerified(published.book + ".link", copy).valid()) << "links are not followed";
    EXPECT_FALSE(ReadingLibrary::openVerified(published.book + ".gone", copy).valid());
    // The same identity opens through the plain path, which shows that the refusals above came
    // from the paths.
    EXPECT_TRUE(ReadingLibrary::openVerified(published.book, copy).valid());
}

}  // namespace ReadingOutputStatusTests
}  // namespace auren

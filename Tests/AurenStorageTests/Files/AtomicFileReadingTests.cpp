/*
 * Drives the reading and deleting side of AtomicFile in real temporary folders, comparing exact
 * errors, leftover names and log lines. It goes from plain reads and JSON decoding to reads that
 * also delete, and then to the deletion itself, which moves a file into a hidden removal folder
 * before unlinking it. Hooks in the environment swap files just before that move, and
 * strandedFolder builds what an interrupted removal leaves behind. The removal folder's name
 * carries the file's device and inode, which ties a leftover to one file.
 */
#include <gtest/gtest.h>

#include <sys/time.h>

#include <chrono>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/Files/AtomicFileHooks.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "Support/FileHooksEnv.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace AtomicFileReadingTests {

using namespace auren::testsupport;

// An element inside an array, so that decoding errors have a nested place to name, such as
// "chunks.2.path".
struct Chunk {
    std::string path;
    bool operator==(const Chunk&) const = default;
};
// Stands in the same namespace as Chunk, where a template reading a list of chunks can find it by
// its argument type.
void fromJSON(const JSONReader& r, Chunk& v) { v.path = r.required<std::string>("path"); }

struct Manifest {
    std::int64_t schemaVersion = 1;
    std::string id;
    std::vector<Chunk> chunks;
    bool operator==(const Manifest&) const = default;
};
// The fields are read in this order, and a field that throws ends the decoding, so the first bad
// one is the one reported.
void fromJSON(const JSONReader& r, Manifest& v) {
    v.schemaVersion = r.required<std::int64_t>("schemaVersion");
    v.id = r.required<std::string>("id");
    v.chunks = r.required<std::vector<Chunk>>("chunks");
}

TEST(AtomicFileReading, SizeCapIsInclusive) {
    TemporaryFolder folder;
    writeFile(folder / "x", std::string(100, 'a'));
    // 100 bytes under a cap of 100 come back whole; under a cap of 99 the read throws rather than
    // returning a shortened text.
    EXPECT_EQ(AtomicFile::readIfPresent(folder / "x", 100, testsupport::testEnv()), std::string(100, 'a'));
    EXPECT_EQ(errorOf([&] { AtomicFile::readIfPresent(folder / "x", 99, testsupport::testEnv()); }),
              AurenError::invalidInput("x is larger than Murmel expects."));
}

TEST(AtomicFileReading, MissingFilesAreAbsentAndOnlyRegularFilesAreRead) {
    TemporaryFolder folder;
    writeFile(folder / "real.json", "{}");
    fs::create_symlink(folder / "real.json", folder / "x.json");
    fs::create_directory(folder / "dir.json");
    EXPECT_EQ(AtomicFile::readIfPresent(folder / "missing", 10, testsupport::testEnv()), std::nullopt);
    // A missing parent folder counts as an absent file too, not as an error.
    EXPECT_EQ(AtomicFile::readIfPresent(folder / "missing" / "x", 10, testsupport::testEnv()), std::nullopt);
    EXPECT_FALSE(AtomicFile::openForReading(folder / "missing", testsupport::testEnv()));
    // The link points to a readable regular file and is refused all the same.
    EXPECT_EQ(errorOf([&] { AtomicFile::readIfPresent(folder / "x.json", 10, testsupport::testEnv()); }),
              AurenError::invalidInput("x.json is a symbolic link; Murmel reads only regular files."));
    EXPECT_EQ(errorOf([&] { AtomicFile::readIfPresent(folder / "dir.json", 10, testsupport::testEnv()); }),
              AurenError::invalidInput("dir.json is not a regular file."));
    // Unlike readIfPresent, readJSON treats a missing file as an error, since it has no value to
    // return.
    EXPECT_EQ(errorOf([&] { AtomicFile::readJSON<Manifest>(folder / "missing.json", 10, testsupport::testEnv()); }),
              AurenError::invalidInput("missing.json does not exist."));
    EXPECT_EQ(errorOf([&] { AtomicFile::readIfPresent("", 10, testsupport::testEnv()); }),
              AurenError::invalidInput("File path must be a file URL."));

    auto fd = AtomicFile::openForReading(folder / "real.json", testsupport::testEnv());
    ASSERT_TRUE(fd);
    // Zeroed, so that the two bytes read are already terminated when the buffer becomes a string.
    char buffer[8] = {};
    EXPECT_EQ(::read(fd->get(), buffer, sizeof buffer), 2);
    EXPECT_EQ(std::string(buffer), "{}");
}

TEST(AtomicFileReading, DamageMessagesNameThePlaceInsideTheJSON) {
    struct Case {
        std::string bytes;
        std::string message;
    };
    // The place in brackets is the path to the bad value, with array elements counted from 0: the
    // third chunk is "chunks.2". Faults in the document as a whole are reported at "top level".
    const std::vector<Case> cases = {
        {"not json", "x.json is damaged or was not written by Murmel (top level: The given data was not valid JSON.)."},
        {R"({"schemaVersion": 1, "chunks": []})", "x.json is damaged or was not written by Murmel (id: missing)."},
        {R"({"schemaVersion": 1, "id": "a", "chunks": [{"path": "a"}, {"path": "b"}, {"path": 3}]})",
         "x.json is damaged or was not written by Murmel (chunks.2.path: expected a string)."},
        {R"({"schemaVersion": 1, "id": "a", "chunks": [{"path": "a"}, {"path": "b"}, 7]})",
         "x.json is damaged or was not written by Murmel (chunks.2: expected an object)."},
        {"[]", "x.json is damaged or was not written by Murmel (top level: expected an object)."},
    };
    TemporaryFolder folder;
    for (const auto& c : cases) {
        // Each row overwrites the same file, so every message starts with the same name.
        writeFile(folder / "x.json", c.bytes);
        EXPECT_EQ(errorOf([&] { AtomicFile::readJSON<Manifest>(folder / "x.json", 1000, testsupport::testEnv()); }),
                  AurenError::invalidInput(c.message))
            << c.bytes;
    }
    // The same reader accepts a complete document, which shows that the errors above come from the
    // bytes and not from the setup.
    writeFile(folder / "x.json", R"({"schemaVersion": 1, "id": "a", "chunks": [{"path": "p"}]})");
    EXPECT_EQ(AtomicFile::readJSON<Manifest>(folder / "x.json", 1000, testsupport::testEnv()), (Manifest{1, "a", {{"p"}}}));
}

TEST(AtomicFileReading, ReadAndRemoveConsumesTheFileEvenWhenTheReadFails) {
    TemporaryFolder folder;
    writeFile(folder / "vocabulary", "words");
    EXPECT_EQ(AtomicFile::readAndRemove(folder / "vocabulary", 100, testsupport::testEnv()), "words");
    EXPECT_FALSE(entryExists(folder / "vocabulary"));
    // The first call removed the file, so a second finds it absent and does not fail.
    EXPECT_EQ(AtomicFile::readAndRemove(folder / "vocabulary", 100, testsupport::testEnv()), std::nullopt);

    writeFile(folder / "big", std::string(11, 'a'));
    EXPECT_EQ(errorOf([&] { AtomicFile::readAndRemove(folder / "big", 10, testsupport::testEnv()); }),
              AurenError::invalidInput("big is larger than Murmel expects."));
    // 11 bytes exceed the cap of 10, so the content is lost to the caller, yet the file is
    // deleted: a regular file is consumed even when its read fails.
    EXPECT_FALSE(entryExists(folder / "big"));

    writeFile(folder / "target", "kept");
    fs::create_symlink(folder / "target", folder / "link");
    EXPECT_EQ(errorOf([&] { AtomicFile::readAndRemove(folder / "link", 10, testsupport::testEnv()); }),
              AurenError::invalidInput("link is a symbolic link; Murmel reads only regular files."));
    // A link is the exception: it is refused as not being a regular file, and both the link and
    // its target stay.
    EXPECT_TRUE(fs::is_symlink(folder / "link"));
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"link", "target"}));
}

TEST(AtomicFileReading, ReadAcceptAndRemoveKeepsAFileThatIsRefusedOrUnreadable) {
    TemporaryFolder folder;
    // Refuses by throwing; the caller of readAcceptAndRemove receives this very error, and the
    // file stays.
    const auto accept = [](const std::string& bytes) {
        if (bytes != "words") throw AurenError::invalidInput("not words");
    };
    writeFile(folder / "vocabulary", "words");
    EXPECT_EQ(AtomicFile::readAcceptAndRemove(folder / "vocabulary", 100, accept, testsupport::testEnv()), "words");
    EXPECT_FALSE(entryExists(folder / "vocabulary"));
    // With no file there are no bytes to judge: the result is nullopt, not the error that `accept`
    // throws.
    EXPECT_EQ(AtomicFile::readAcceptAndRemove(folder / "vocabulary", 100, accept, testsupport::testEnv()), std::nullopt);
    EXPECT_EQ(AtomicFile::readAcceptAndRemove(folder / "missing" / "vocabulary", 100, accept, testsupport::testEnv()), std::nullopt);

    writeFile(folder / "notes", "my notes");
    EXPECT_EQ(errorOf([&] { AtomicFile::readAcceptAndRemove(folder / "notes", 100, accept, testsupport::testEnv()); }),
              AurenError::invalidInput("not words"));
    writeFile(folder / "big", std::string(11, 'a'));
    // Here an oversized file survives, where readAndRemove would have deleted it.
    EXPECT_EQ(errorOf([&] { AtomicFile::readAcceptAndRemove(folder / "big", 10, accept, testsupport::testEnv()); }),
              AurenError::invalidInput("big is larger than Murmel expects."));
    fs::create_symlink(folder / "notes", folder / "link");
    EXPECT_EQ(errorOf([&] { AtomicFile::readAcceptAndRemove(folder / "link", 100, accept, testsupport::testEnv()); }),
              AurenError::invalidInput("link is a symbolic link; Murmel reads only regular files."));
    // The refused file, the oversized one and the link are all still in place, with their contents
    // unchanged.
    EXPECT_EQ(readFile(folder / "notes"), "my notes");
    EXPECT_EQ(readFile(folder / "big"), std::string(11, 'a'));
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"big", "link", "notes"}));
}

TEST(AtomicFileReading, RemovesOnlyRegularFilesThePredicateAccepts) {
    TemporaryFolder folder;
    writeFile(folder / "file", "x");
    fs::create_symlink(folder / "file", folder / "link");
    fs::create_directory(folder / "dir");
    int asked = 0;
    // Counts its calls, so that the test can tell a file turned down by the predicate from an
    // entry rejected before the predicate was asked.
    const auto refuse = [&](const struct stat&) {
        ++asked;
        return false;
    };
    EXPECT_FALSE(AtomicFile::removeRegularFile(folder / "file", refuse, testsupport::testEnv()));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(AtomicFile::removeRegularFile(folder / "link", refuse, testsupport::testEnv()));
    EXPECT_FALSE(AtomicFile::removeRegularFile(folder / "dir", refuse, testsupport::testEnv()));
    EXPECT_FALSE(AtomicFile::removeRegularFile(folder / "missing", nullptr, testsupport::testEnv()));
    EXPECT_FALSE(AtomicFile::removeRegularFile(folder / "missing" / "x", nullptr, testsupport::testEnv()));
    // Still 1: the link and the folder were rejected by their kind alone.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"dir", "file", "link"}));

    // A null predicate sets no condition, so the regular file goes; the link to it stays, now
    // dangling.
    EXPECT_TRUE(AtomicFile::removeRegularFile(folder / "file", nullptr, testsupport::testEnv()));
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"dir", "link"}));
}

TEST(AtomicFileReading, AFileSwappedInBeforeTheMoveSurvives) {
    TemporaryFolder folder;
    writeFile(folder / "handoff.json", "original");
    LogCapture logs;
    // The hook runs between the check of the file and its move, the gap in which another process
    // could put a different file under the same name.
    const SystemEnv env = testsupport::envWithHooks(
        {.handOffRemovalHook = [&](AtomicFile::HandOffRemovalStage stage, const fs::path&) {
            if (stage != AtomicFile::HandOffRemovalStage::beforeMove) return;
            // The original stays elsewhere (so its inode cannot be reused by the replacement).
            fs::rename(folder / "handoff.json", folder / "original");
            // Written under another name and renamed into place, so the replacement is a different
            // inode and appears in one step.
            writeFile(folder / "other", "replacement");
            fs::rename(folder / "other", folder / "handoff.json");
        }});
    // The file now under the name is not the one that was checked, so the removal reports false
    // and leaves it there with its content intact.
    EXPECT_FALSE(AtomicFile::removeRegularFile(folder / "handoff.json", nullptr, env));
    EXPECT_EQ(readFile(folder / "handoff.json"), "replacement");
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"handoff.json", "original"}));
    EXPECT_EQ(logs.messages("storage"),
              (std::vector<std::string>{"A file was replaced before it could be deleted; the replacement was left in place"}));
}

TEST(AtomicFileReading, SwappingTheRemovalFolderDoesNotRedirectTheFile) {
    TemporaryFolder folder;
    writeFile(folder / "x", "bytes");
    fs::create_directory(folder / "decoy");
    writeFile(folder / "decoy" / "keep", "decoy");
    fs::path checkedFolder;
    // At this stage the removal folder already exists. The hook moves it aside and gives its name
    // to the decoy, so a move that went by the folder's path would land in the decoy.
    const SystemEnv env = testsupport::envWithHooks(
        {.handOffRemovalHook = [&](AtomicFile::HandOffRemovalStage stage, const fs::path&) {
            if (stage != AtomicFile::HandOffRemovalStage::beforeMove) return;
            // The names are listed before the loop starts, so the renames inside it do not disturb
            // the iteration.
            for (const auto& name : namesIn(folder.path())) {
                if (name.starts_with(".auren-remove-")) {
                    fs::rename(folder / name, folder / "checked");
                    fs::rename(folder / "decoy", folder / name);
                    checkedFolder = folder / "checked";
                }
            }
        }});
    EXPECT_TRUE(AtomicFile::removeRegularFile(folder / "x", nullptr, env));
    // Shows that the hook found a removal folder and swapped it; without that the checks below
    // would prove nothing.
    ASSERT_FALSE(checkedFolder.empty());
    EXPECT_FALSE(entryExists(folder / "x"));
    EXPECT_TRUE(namesIn(checkedFolder).empty());  // the file landed there and was unlinked
    // The decoy now bears the removal folder's name. It must hold only its own file: nothing moved
    // in, nothing deleted.
    for (const auto& name : namesIn(folder.path())) {
        if (name.starts_with(".auren-remove-")) {
            EXPECT_EQ(namesIn(folder / name), (std::vector<std::string>{"keep"}));
        }
    }
}

// The whole second the stranded folders' ages count back from, so that a
// folder's age and the cutoff agree however long the test takes.
std::int64_t strandedNow() { return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()); }

// Makes a removal folder as an interrupted removal leaves it, last changed
// `age` seconds before `now` (Unix seconds).
fs::path strandedFolder(const TemporaryFolder& folder, const std::string& fileName, std::int64_t now, std::int64_t age,
                        bool matching = true) {
    writeFile(folder / fileName, "left over");
    struct stat status {};
    ::lstat((folder / fileName).c_str(), &status);
    // Taken before the move. A rename within one file system keeps device and inode, so the
    // folder's name still describes the file inside it.
    FileIdentity identity(status);
    // One inode further, the name promises a different file from the one the folder holds.
    if (!matching) identity.inode += 1;
    const fs::path removal = folder / AtomicFile::removalFolderName(identity);
    fs::create_directory(removal);
    fs::permissions(removal, fs::perms::owner_all);
    fs::rename(folder / fileName, removal / "file");
    // The times are set last, because moving the file into the folder updates the folder's own
    // modification time.
    const timespec when{static_cast<time_t>(now - age), 0};
    const timespec times[2] = {when, when};
    ::utimensat(AT_FDCWD, removal.c_str(), times, 0);
    return removal;
}

TEST(AtomicFileReading, StrandedRemovalFoldersAreFinishedAfterTheGraceTime) {
    TemporaryFolder folder;
    LogCapture logs;
    const std::int64_t now = strandedNow();
    // Ages of 301 and 299 seconds fall on either side of the cutoff. The third folder is well past
    // it, but its name does not match its file.
    const auto old = strandedFolder(folder, "a", now, 301);
    const auto young = strandedFolder(folder, "b", now, 299);
    const auto other = strandedFolder(folder, "c", now, 1000, false);
    const Date cutoff =
        dateFromUnixSeconds(now) - std::chrono::seconds(static_cast<int>(AtomicFile::strandedRemovalGrace));
    AtomicFile::removeStrandedRemovalFolders(folder.path(), cutoff, testsupport::testEnv());
    EXPECT_FALSE(entryExists(old));
    // Too young: a removal that is still running could own this folder, so its file stays.
    EXPECT_TRUE(entryExists(young / "file"));
    EXPECT_TRUE(entryExists(other / "file"));  // "file" is not the one the name promises
    // One message, for the one folder that was finished; the two left alone are not logged.
    EXPECT_EQ(logs.messages("storage"),
              (std::vector<std::string>{"Finished an interrupted delete in " + old.filename().string()}));
}

TEST(AtomicFileReading, CleanUpSkipsNamesThatDoNotFitTheRemovalForm) {
    TemporaryFolder folder;
    // One genuine leftover, renamed in turn to each form below, so that its file and age fit and
    // only the name is on trial.
    const auto stranded = strandedFolder(folder, "a", strandedNow(), 1000);
    const std::string name = stranded.filename().string();  // .auren-remove-<dev>.<ino>.<UUID>
    // Splits the name at its first two dots: from "12.345.U" the device is "12", the inode "345"
    // (from index 3, 6 - 2 - 1 = 3 characters) and the rest "U".
    const std::string rest = name.substr(std::string(".auren-remove-").size());
    const auto firstDot = rest.find('.');
    const auto secondDot = rest.find('.', firstDot + 1);
    const std::string device = rest.substr(0, firstDot);
    const std::string inode = rest.substr(firstDot + 1, secondDot - firstDot - 1);
    const std::string uuid = rest.substr(secondDot + 1);

    // The cutoff is the present moment, so a folder 1000 seconds old is past it, and age cannot be
    // what spares it.
    const auto cutoff = Date(std::chrono::system_clock::now().time_since_epoch());
    struct Case {
        std::string name;
        bool finished;
    };
    // A missing last part, a letter before the device or a minus sign before it keeps the folder,
    // while a doubled dot between device and inode is still understood. The refused forms come
    // first, because a finished one deletes the folder that the rows share.
    const std::vector<Case> cases = {
        {".auren-remove-" + device + "." + inode, false},
        {".auren-remove-x" + device + "." + inode + "." + uuid, false},
        {".auren-remove--" + device + "." + inode + "." + uuid, false},
        {".auren-remove-" + device + ".." + inode + "." + uuid, true},
        {".auren-remove-" + device + "." + inode + "." + uuid + ".", true},
    };
    for (const auto& c : cases) {
        fs::rename(stranded, folder / c.name);
        // The age is set afresh for each row, so that nothing done to the folder in the row before
        // can make it look recent.
        const timespec when{std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()) - 1000, 0};
        const timespec times[2] = {when, when};
        ::utimensat(AT_FDCWD, (folder / c.name).c_str(), times, 0);
        AtomicFile::removeStrandedRemovalFolders(folder.path(), cutoff, testsupport::testEnv());
        const bool finished = !entryExists(folder / c.name);
        EXPECT_EQ(finished, c.finished) << c.name;
        if (finished) break;  // the file is gone; later cases would have nothing to find
        // Back to the genuine name, from which the next row starts.
        fs::rename(folder / c.name, stranded);
    }
}

}  // namespace AtomicFileReadingTests
}  // namespace auren

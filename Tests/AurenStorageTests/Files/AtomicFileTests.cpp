/*
 * Runs the AtomicFile functions on real files, mostly in temporary folders, and checks content,
 * permissions, error values and the order of the durable steps. Faults and measurements travel in
 * the SystemEnv given to a call: a FaultPlan records steps such as "fsync x.json" and, when built
 * with a number, fails the step at that zero-based index, while a FileSyncCounter counts flushes
 * by name. Both are handed over as pointers, so they are declared before the environment and read
 * after the call. The later tests swap single system calls in env.files, or replay a change
 * through a PowerLossHarness and inspect the image left at each instant.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileHooks.hpp"
#include "AurenStorage/Files/AtomicFileInternal.hpp"
#include "Support/FileHooksEnv.hpp"
#include "Support/PowerLossHarness.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace AtomicFileTests {

using nlohmann::json;

using namespace auren::testsupport;
using Entry = FaultPlan::LogEntry;

// The system's text for EIO, which ends up inside the error messages. The tests compare such texts
// literally, so they depend on the C library's English wording.
const std::string eio = "Input/output error";

// Looks at the folder from inside the body, while the write is half done, and then compares the
// recorded steps. The flush of the temporary file is recorded under the target's name, because the
// temporary name differs from run to run.
TEST(AtomicFile, ReplacingWriteFlushesTheTemporaryFileThenRenamesThenFlushesTheFolder) {
    TemporaryFolder folder;
    const auto target = folder / "x.json";
    writeFile(target, "old");
    const std::string folderName = folder.path().filename().string();

    FaultPlan plan;
    FileSyncCounter counter;
    const SystemEnv env = envWithHooks({.faultPlan = &plan, .fileSyncCounter = &counter});

    std::string temporaryName;
    AtomicFile::writeStream(target, 0600, false, [&](int fd) {
        // While the body runs, the content goes to a hidden ".<UUID>.tmp" file
        // beside the target, created by us (same inode as the descriptor).
        std::vector<std::string> temporaries;
        // The target x.json sits in the same folder, so the leading dot is what tells the
        // temporary file apart.
        for (const auto& name : namesIn(folder.path())) {
            if (name.front() == '.') temporaries.push_back(name);
        }
        // A failed ASSERT returns from this lambda alone and writeStream carries on. If it fails
        // here, temporaryName stays empty and the length check after the call ends the test.
        ASSERT_EQ(temporaries.size(), 1u);
        temporaryName = temporaries.front();
        // lstat does not follow links, so a symbolic link under the temporary name would show its
        // own inode and fail the S_ISREG check as well.
        struct stat byName {}, byDescriptor {};
        ASSERT_EQ(::lstat((folder / temporaryName).c_str(), &byName), 0);
        ASSERT_EQ(::fstat(fd, &byDescriptor), 0);
        EXPECT_EQ(byName.st_ino, byDescriptor.st_ino);
        EXPECT_TRUE(S_ISREG(byName.st_mode));
        // The old content must stay readable under the real name until the rename, even though the
        // new file already exists beside it.
        EXPECT_EQ(readFile(target), "old");
        AtomicFile::writeAll("new", fd, std::nullopt, env);
    }, env);

    // One dot, 36 characters of UUID and four of ".tmp" make 41.
    ASSERT_EQ(temporaryName.size(), std::string(".").size() + 36 + std::string(".tmp").size());
    EXPECT_TRUE(temporaryName.ends_with(".tmp"));
    EXPECT_TRUE(UUID::parse(temporaryName.substr(1, 36)).has_value());
    // Parsing and printing must give back the same 36 characters, which pins the letter case of
    // the name and not just its validity.
    EXPECT_EQ(temporaryName.substr(1, 36), UUID::parse(temporaryName.substr(1, 36))->uuidString());

    // The order carries the guarantee. Flushing the content before the rename keeps the name from
    // ever pointing at data that is not on disk yet, and flushing the folder afterwards makes the
    // rename itself durable.
    EXPECT_EQ(plan.steps(), (std::vector<std::string>{"fsync x.json", "rename x.json", "fsync " + folderName + "/"}));
    const std::string key = AtomicFile::canonicalPath(folder.path());
    // The log is coarser than the steps: three steps give two entries, one for the published name
    // and one without a name for the folder flush. Both are keyed by the folder's canonical path,
    // so the raw path may not match.
    EXPECT_EQ(plan.log(), (std::vector<Entry>{{key, "x.json"}, {key, std::nullopt}}));
    EXPECT_EQ(counter.count(folderName + "/"), 1);
    // The counter, unlike the plan, does not book the temporary file's flush under the target's
    // name.
    EXPECT_EQ(counter.count("x.json"), 0);
    EXPECT_EQ(readFile(target), "new");
    EXPECT_FALSE(hasTemporaryFile(folder.path()));
}

// One injected failure and what must be left of the target. A write starts from a file holding
// "old", a create from no file at all.
struct FaultCase {
    const char* operation;
    // Zero-based: 0 is the flush of the file, 1 the rename, 2 the flush of the folder.
    int failAt;
    const char* message;  // "%F" stands for the folder's name
    const char* contentAfter;  // nullptr: no file afterwards
};

// Holds no state; it exists to carry the parameter into TEST_P.
class AtomicFileTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(AtomicFileTest, EachStepFailsWithItsMessageAndLeavesNoTemporaryFile) {
    const FaultCase c = GetParam();
    TemporaryFolder folder;
    const auto target = folder / "x.json";
    // create refuses an existing entry, so its rows must start without a file or they would fail
    // before reaching the injected step.
    const bool creating = std::string(c.operation) == "create";
    if (!creating) writeFile(target, "old");
    std::string expected = c.message;
    // The folder's name is known only at run time, so the table holds a placeholder that is filled
    // in here.
    if (const auto at = expected.find("%F"); at != std::string::npos) {
        expected.replace(at, 2, folder.path().filename().string());
    }

    FaultPlan plan(std::optional<int>(c.failAt));
    LogCapture logs;
    const SystemEnv env = envWithHooks({.faultPlan = &plan});
    const auto error = errorOf([&] {
        if (creating) {
            AtomicFile::create("new", target, 0600, env);
        } else {
            AtomicFile::write("new", target, 0600, env);
        }
    });
    // Has to be an ASSERT, since the next lines dereference the error.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), AurenError::Kind::io);
    EXPECT_EQ(error->message(), expected);
    EXPECT_FALSE(hasTemporaryFile(folder.path()));
    if (c.contentAfter == nullptr) {
        EXPECT_FALSE(entryExists(target));
    } else {
        EXPECT_EQ(readFile(target), c.contentAfter);
    }
}

// The rows differ most at step 2. By then the rename has happened, so a failed write reports an
// error although "new" is already in place and "old" is gone. A failed create takes its file away
// again, so the caller finds no entry and can try the same name once more.
INSTANTIATE_TEST_SUITE_P(
    PublishFaults, AtomicFileTest,
    ::testing::Values(FaultCase{"write", 0, "Cannot save x.json: Input/output error.", "old"},
                      FaultCase{"write", 1, "Cannot publish x.json: Input/output error.", "old"},
                      FaultCase{"write", 2, "Cannot save folder %F: Input/output error.", "new"},
                      FaultCase{"create", 0, "Cannot save x.json: Input/output error.", nullptr},
                      FaultCase{"create", 1, "Cannot publish x.json: Input/output error.", nullptr},
                      FaultCase{"create", 2, "Cannot save folder %F: Input/output error.", nullptr}),
    [](const ::testing::TestParamInfo<FaultCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in these names and needs them
        // unique; the first row becomes "writeFailingAtStep0".
        return std::string(info.param.operation) + "FailingAtStep" + std::to_string(info.param.failAt);
    });

// Follows the clean-up of the create row that fails at step 2. The plan goes on recording after
// the failure, so the undo appears as steps 3 and 4: the unlink, then a second folder flush so
// that the removal is durable too.
TEST(AtomicFile, CreateWhoseFolderFlushFailsTakesTheNewFileAwayAgain) {
    TemporaryFolder folder;
    const std::string folderName = folder.path().filename().string();
    FaultPlan plan(std::optional<int>(2));
    LogCapture logs;
    const SystemEnv env = envWithHooks({.faultPlan = &plan});
    EXPECT_TRUE(errorOf([&] { AtomicFile::create("new", folder / "x.json", 0600, env); }));
    EXPECT_EQ(plan.steps(), (std::vector<std::string>{"fsync x.json", "rename x.json", "fsync " + folderName + "/",
                                                      "unlink x.json", "fsync " + folderName + "/"}));
    // The caller receives just the flush error; that the file was removed is told in the log.
    EXPECT_TRUE(logs.contains("Write failed; removed the new file x.json"));
    EXPECT_FALSE(entryExists(folder / "x.json"));
}

TEST(AtomicFile, CreateNeverReplacesAnExistingEntry) {
    // Runs the same checks for both ways of publishing without replacing: an exclusive rename, and
    // link followed by unlink where the hook reports that rename as unsupported.
    for (const bool linkAndUnlink : {false, true}) {
        TemporaryFolder folder;
        writeFile(folder / "file.json", "kept");
        fs::create_directory(folder / "folder.json");
        // The link points at an existing file, so following it instead of treating it as an entry
        // of its own would overwrite "kept".
        fs::create_symlink(folder / "file.json", folder / "link.json");
        const SystemEnv env = envWithHooks({.exclusiveRenameUnsupported = linkAndUnlink});
        for (const std::string name : {"file.json", "folder.json", "link.json"}) {
            const auto error = errorOf([&] { AtomicFile::create("new", folder / name, 0600, env); });
            ASSERT_TRUE(error) << name;
            EXPECT_EQ(error->kind(), AurenError::Kind::invalidInput);
            EXPECT_EQ(error->message(), name + " already exists and is never replaced.");
        }
        // An error alone is not enough: each entry must also keep its kind and content, which
        // shows that nothing was replaced before the refusal.
        EXPECT_EQ(readFile(folder / "file.json"), "kept");
        EXPECT_TRUE(fs::is_symlink(folder / "link.json"));
        EXPECT_TRUE(fs::is_directory(folder / "folder.json"));
        EXPECT_FALSE(hasTemporaryFile(folder.path()));

        // A new name is still created, through link and unlink where needed.
        AtomicFile::create("fresh", folder / "x.json", 0600, env);
        EXPECT_EQ(readFile(folder / "x.json"), "fresh");
        EXPECT_FALSE(hasTemporaryFile(folder.path()));
    }
}

// A rename acts on the directory entry and does not follow a link there, so x.json becomes a
// regular file. Opening the path for writing would have changed "target" instead.
TEST(AtomicFile, WriteOverASymbolicLinkReplacesTheLinkNotItsTarget) {
    TemporaryFolder folder;
    writeFile(folder / "target", "untouched");
    fs::create_symlink(folder / "target", folder / "x.json");
    AtomicFile::write("new", folder / "x.json", 0600, testsupport::testEnv());
    EXPECT_FALSE(fs::is_symlink(folder / "x.json"));
    EXPECT_EQ(readFile(folder / "x.json"), "new");
    EXPECT_EQ(readFile(folder / "target"), "untouched");
}

TEST(AtomicFile, BodyErrorPassesThroughAndLeavesNoTemporaryFile) {
    TemporaryFolder folder;
    const auto error = errorOf([&] {
        AtomicFile::writeStream(folder / "x.caf", 0600, true,
                                [](int) { throw AurenError::incomplete("Render stopped."); }, testsupport::testEnv());
    });
    ASSERT_TRUE(error);
    // Compares the whole error, so wrapping it or rewording it on the way out would fail here.
    EXPECT_EQ(*error, AurenError::incomplete("Render stopped."));
    // There was no target before, so an empty folder shows both that the temporary file is gone
    // and that nothing was published.
    EXPECT_TRUE(namesIn(folder.path()).empty());
}

TEST(AtomicFile, WriteJSONIsSortedPrettyAndKeepsSlashes) {
    TemporaryFolder folder;
    // The keys are given out of order on purpose, and the date covers the conversion to ISO 8601
    // text in UTC.
    const json value = {{"zeta", 1}, {"alpha", "a/b"}, {"when", json(dateFromUnixSeconds(0))}};
    AtomicFile::writeJSON(value, folder / "r.json", 0600, testsupport::testEnv());
    // Compared byte for byte: two spaces of indentation, "/" not written as "\/", and no line feed
    // after the last brace.
    EXPECT_EQ(readFile(folder / "r.json"),
              "{\n  \"alpha\": \"a/b\",\n  \"when\": \"1970-01-01T00:00:00Z\",\n  \"zeta\": 1\n}");
}

TEST(AtomicFile, FilesAndFoldersGetExactPermissionsWhateverTheMask) {
    // Mask 0000 exposes code that leans on the mask. A file asked for with 0666 would come out as
    // 0600 under 0077, but as 0666 under 0000 and 0644 under 0022.
    for (const mode_t mask : {mode_t(0000), mode_t(0077), mode_t(0022)}) {
        // The mask belongs to the whole process, so it is set before anything in this round is
        // created.
        UmaskScope umaskScope(mask);
        TemporaryFolder folder;
        AtomicFile::write("a", folder / "written", 0600, testsupport::testEnv());
        AtomicFile::create("b", folder / "created", 0600, testsupport::testEnv());
        AtomicFile::write("c", folder / "export.txt", 0400, testsupport::testEnv());
        AtomicFile::append("d\n", folder / "journal.jsonl", 0600, true, testsupport::testEnv());
        AtomicFile::createForWriting(folder / "chunk.caf", true, testsupport::testEnv());
        // All three levels are missing, so the parents made on the way are checked for 0700 as
        // well as the last folder.
        AtomicFile::ensurePrivateDirectory(folder / "a" / "b" / "c", testsupport::testEnv());
        // The mask is printed in decimal when a check fails: 0077 shows as 63 and 0022 as 18.
        EXPECT_EQ(permissionsOf(folder / "written"), 0600u) << mask;
        EXPECT_EQ(permissionsOf(folder / "created"), 0600u) << mask;
        EXPECT_EQ(permissionsOf(folder / "export.txt"), 0400u) << mask;
        EXPECT_EQ(permissionsOf(folder / "journal.jsonl"), 0600u) << mask;
        EXPECT_EQ(permissionsOf(folder / "chunk.caf"), 0600u) << mask;
        for (const auto& path : {folder / "a", folder / "a" / "b", folder / "a" / "b" / "c"}) {
            EXPECT_EQ(permissionsOf(path), 0700u) << path << " " << mask;
        }
    }
}

TEST(AtomicFile, FailedAppendCutsTheJournalBackToItsOldLength) {
    TemporaryFolder folder;
    const auto journal = folder / "events.jsonl";
    writeFile(journal, std::string(40, 'a'));
    LogCapture logs;
    // The append breaks off after 10 bytes, so without the cut the journal would keep a piece of
    // the new data behind its 40 old bytes.
    const SystemEnv env = envWithHooks({.appendFailureAfterBytes = 10});
    const auto error = errorOf([&] { AtomicFile::append(std::string(100, 'b'), journal, 0600, true, env); });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, AurenError::io("Cannot write events.jsonl: simulated failure."));
    EXPECT_EQ(fs::file_size(journal), 40u);
    EXPECT_EQ(readFile(journal), std::string(40, 'a'));
    // Compares the full list of messages, so any further line logged under "storage" fails the
    // test too.
    EXPECT_EQ(logs.messages("storage"),
              (std::vector<std::string>{"Append failed; the journal was truncated back to 40 bytes"}));
}

// Two independent conditions decide the flushes: the sync flag asks for the file's, and a newly
// made journal brings the folder's. When both apply, the file comes first.
TEST(AtomicFile, AppendFlushesInTheDocumentedOrder) {
    struct Case {
        bool existing;
        bool sync;
        std::vector<std::string> steps;  // "%F/" is the folder flush
        bool logsEntry;
    };
    // The third row is a new journal with sync: file, then folder. In the fourth the caller waives
    // the file flush, yet the folder is still flushed, because the new name has to last.
    const std::vector<Case> cases = {
        {true, true, {"fsync j.jsonl"}, false},
        {true, false, {}, false},
        {false, true, {"fsync j.jsonl", "fsync %F/"}, true},
        {false, false, {"fsync %F/"}, true},
    };
    for (const auto& c : cases) {
        TemporaryFolder folder;
        const std::string folderName = folder.path().filename().string();
        if (c.existing) writeFile(folder / "j.jsonl", "x\n");
        FaultPlan plan;
        FileSyncCounter counter;
        const SystemEnv env = envWithHooks({.faultPlan = &plan, .fileSyncCounter = &counter});
        AtomicFile::append("y\n", folder / "j.jsonl", 0600, c.sync, env);
        std::vector<std::string> expected = c.steps;
        for (auto& step : expected) {
            if (step == "fsync %F/") step = "fsync " + folderName + "/";
        }
        EXPECT_EQ(plan.steps(), expected);
        // An append works on the journal itself and not on a temporary file, so here the flush is
        // counted under the real name.
        EXPECT_EQ(counter.count("j.jsonl"), c.sync ? 1 : 0);
        const std::string key = AtomicFile::canonicalPath(folder.path());
        // The log follows the creation of the name, not the data: appending to an existing journal
        // adds no entry, even with sync.
        const std::vector<Entry> expectedLog =
            c.logsEntry ? std::vector<Entry>{{key, "j.jsonl"}, {key, std::nullopt}} : std::vector<Entry>{};
        EXPECT_EQ(plan.log(), expectedLog);
        EXPECT_EQ(readFile(folder / "j.jsonl"), c.existing ? "x\ny\n" : "y\n");
    }
}

// Unlike an existing journal, which is cut back to its old length, one that the failed call made
// itself is removed. The second half relies on the first having done so, because it must start
// without a file again.
TEST(AtomicFile, FirstAppendThatFailsRemovesTheNewJournal) {
    TemporaryFolder folder;
    LogCapture logs;
    const SystemEnv cutShort = envWithHooks({.appendFailureAfterBytes = 0});
    EXPECT_TRUE(errorOf([&] { AtomicFile::append("line\n", folder / "j.jsonl", 0600, false, cutShort); }));
    EXPECT_FALSE(entryExists(folder / "j.jsonl"));

    // Index 0 is the file flush because sync is true below; with false, the first step would be
    // the folder flush.
    FaultPlan plan(std::optional<int>(0));  // the file flush fails
    const SystemEnv env = envWithHooks({.faultPlan = &plan});
    const auto error = errorOf([&] { AtomicFile::append("line\n", folder / "j.jsonl", 0600, true, env); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "Cannot save j.jsonl: " + eio + ".");
    EXPECT_FALSE(entryExists(folder / "j.jsonl"));
}

// Empty data still has effects: a missing journal is made, and with sync set an existing one is
// flushed once although no byte is added.
TEST(AtomicFile, EmptyAppendCreatesAMissingJournalAndOtherwiseChangesNothing) {
    TemporaryFolder folder;
    AtomicFile::append("", folder / "j.jsonl", 0600, false, testsupport::testEnv());
    ASSERT_TRUE(entryExists(folder / "j.jsonl"));
    EXPECT_EQ(fs::file_size(folder / "j.jsonl"), 0u);
    writeFile(folder / "j.jsonl", "kept\n");
    FileSyncCounter counter;
    const SystemEnv env = envWithHooks({.fileSyncCounter = &counter});
    AtomicFile::append("", folder / "j.jsonl", 0600, true, env);
    EXPECT_EQ(readFile(folder / "j.jsonl"), "kept\n");
    EXPECT_EQ(counter.count("j.jsonl"), 1);
}

TEST(AtomicFile, AppendRefusesLinksAndFolders) {
    TemporaryFolder folder;
    // Left empty, so that a single byte written through the link would show.
    writeFile(folder / "real", "");
    fs::create_symlink(folder / "real", folder / "link.jsonl");
    fs::create_directory(folder / "dir.jsonl");
    // The two refusals differ in kind. The link is turned down as invalid input, while the folder
    // fails in the open itself and carries the system's text as an io error.
    EXPECT_EQ(errorOf([&] { AtomicFile::append("x", folder / "link.jsonl", 0600, false, testsupport::testEnv()); }),
              AurenError::invalidInput("link.jsonl is a symbolic link; Murmel appends only to regular files."));
    EXPECT_EQ(errorOf([&] { AtomicFile::append("x", folder / "dir.jsonl", 0600, false, testsupport::testEnv()); }),
              AurenError::io("Cannot open dir.jsonl for appending: Is a directory."));
    EXPECT_EQ(readFile(folder / "real"), "");
}

TEST(AtomicFile, AppendRefusesAFIFOWithoutWaitingAndAFileWithASecondName) {
    TemporaryFolder folder;
    // No reader: an open that waited would never return.
    ASSERT_EQ(::mkfifo((folder / "fifo.jsonl").c_str(), 0600), 0);
    EXPECT_EQ(errorOf([&] { AtomicFile::append("x\n", folder / "fifo.jsonl", 0600, true, testsupport::testEnv()); }),
              AurenError::invalidInput("fifo.jsonl is not a regular file."));

    writeFile(folder / "outside", "mine\n");
    // Both names now share one inode with a link count of 2, so bytes appended through
    // linked.jsonl would show up in "outside" too.
    fs::create_hard_link(folder / "outside", folder / "linked.jsonl");
    EXPECT_EQ(errorOf([&] { AtomicFile::append("x\n", folder / "linked.jsonl", 0600, true, testsupport::testEnv()); }),
              AurenError::invalidInput("linked.jsonl has more than one name (a hard link); Murmel appends only to a "
                                       "file with a single name."));
    EXPECT_EQ(readFile(folder / "outside"), "mine\n");

    // Once the other name is gone, the journal is the journal again.
    fs::remove(folder / "outside");
    AtomicFile::append("x\n", folder / "linked.jsonl", 0600, true, testsupport::testEnv());
    EXPECT_EQ(readFile(folder / "linked.jsonl"), "mine\nx\n");
}

// A last line without its line feed would otherwise fuse with the next record and spoil both. The
// append puts the line feed in first and leaves the unfinished line as it is.
TEST(AtomicFile, AppendAfterALastLineWithoutItsLineFeedStartsANewLine) {
    struct Case {
        std::string before;
        std::string data;
        std::string after;
    };
    // "torn" gains a line feed before the new record, whereas an empty journal gets none, since
    // that would leave a blank first line.
    const Case cases[] = {
        {"{\"a\":1}\n{\"b\":2}", "{\"c\":3}\n", "{\"a\":1}\n{\"b\":2}\n{\"c\":3}\n"},
        {"{\"a\":1}\n", "{\"c\":3}\n", "{\"a\":1}\n{\"c\":3}\n"},
        {"torn", "{\"c\":3}\n", "torn\n{\"c\":3}\n"},
        {"", "{\"c\":3}\n", "{\"c\":3}\n"},
        {"torn", "", "torn"},  // nothing to append: nothing changes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        TemporaryFolder folder;
        writeFile(folder / "j.jsonl", c.before);
        AtomicFile::append(c.data, folder / "j.jsonl", 0600, true, testsupport::testEnv());
        EXPECT_EQ(readFile(folder / "j.jsonl"), c.after);
    }
}

TEST(AtomicFile, CreateForWritingMakesTheEntryDurableBeforeAnyData) {
    TemporaryFolder folder;
    const std::string folderName = folder.path().filename().string();
    FaultPlan plan;
    const SystemEnv env = envWithHooks({.faultPlan = &plan});
    // The folder flush is done by the time the descriptor is returned. No file flush is recorded,
    // as there is no data yet; flushing what is written later is up to the caller.
    UniqueFD fd = AtomicFile::createForWriting(folder / "0001.caf", true, env);
    ASSERT_TRUE(fd);
    EXPECT_EQ(plan.steps(), (std::vector<std::string>{"fsync " + folderName + "/"}));
    EXPECT_EQ(::write(fd.get(), "ab", 2), 2);
    char buffer[2];
    // pread takes its own offset, so it reads back the two bytes without moving the position for
    // further writes.
    EXPECT_EQ(::pread(fd.get(), buffer, 2, 0), 2);  // opened for reading too
    EXPECT_EQ(errorOf([&] { AtomicFile::createForWriting(folder / "0001.caf", true, env); }),
              AurenError::invalidInput("0001.caf already exists and is never replaced."));

    // Left to the caller, the folder is not flushed; the file is made all the same.
    UniqueFD later = AtomicFile::createForWriting(folder / "0002.caf", false, env);
    ASSERT_TRUE(later);
    // Still the single flush from the first call: neither the refused creation nor the one with
    // false added a step.
    EXPECT_EQ(plan.steps(), (std::vector<std::string>{"fsync " + folderName + "/"}));
    EXPECT_EQ(permissionsOf(folder / "0002.caf"), 0600u);
    EXPECT_EQ(errorOf([&] { AtomicFile::createForWriting(folder / "0002.caf", false, env); }),
              AurenError::invalidInput("0002.caf already exists and is never replaced."));
}

TEST(AtomicFile, TruncateAndSync) {
    TemporaryFolder folder;
    writeFile(folder / "j.jsonl", "line one\nline tw");
    FileSyncCounter counter;
    const SystemEnv env = envWithHooks({.fileSyncCounter = &counter});
    // "line one\n" is 9 bytes long, so the cut falls right after the line feed.
    AtomicFile::truncate(folder / "j.jsonl", 9, env);
    EXPECT_EQ(readFile(folder / "j.jsonl"), "line one\n");
    // truncate does not flush; a caller that needs the cut to be durable has to call sync
    // afterwards.
    EXPECT_EQ(counter.count("j.jsonl"), 0);
    AtomicFile::sync(folder / "j.jsonl", env);
    EXPECT_EQ(counter.count("j.jsonl"), 1);

    fs::create_directory(folder / "dir");
    EXPECT_EQ(errorOf([&] { AtomicFile::truncate(folder / "dir", 0, env); }),
              AurenError::io("Cannot open dir: Is a directory."));
    // A missing file is an error here; truncate does not make one, as append does.
    EXPECT_EQ(errorOf([&] { AtomicFile::truncate(folder / "missing", 0, env); }),
              AurenError::io("Cannot open missing: No such file or directory."));
}

// /dev/null can be opened for writing, so the refusal has to come from a check of the file type
// and not from the open. The message names the last path component, "null".
TEST(AtomicFile, TruncateRefusesADevice) {
    EXPECT_EQ(errorOf([&] { AtomicFile::truncate("/dev/null", 0, testsupport::testEnv()); }),
              AurenError::invalidInput("null is not a regular file."));
}

// The simulated failure strikes before the step is recorded, so the plan stays empty. That differs
// from a step failed by the plan itself, which does appear in its list.
TEST(AtomicFile, SimulatedFolderSyncFailureRecordsNoStep) {
    TemporaryFolder folder;
    FaultPlan plan;
    const SystemEnv env = envWithHooks({.faultPlan = &plan, .failFolderSync = true});
    const std::string folderName = folder.path().filename().string();
    EXPECT_EQ(errorOf([&] { AtomicFile::syncDirectory(folder.path(), env); }),
              AurenError::io("Cannot save folder " + folderName + ": simulated failure."));
    EXPECT_TRUE(plan.steps().empty());
}

// An empty path is refused with wording that depends on the call, while "/" is a path without a
// file name and gets a message of its own.
TEST(AtomicFile, PathsThatAreNotFilePathsAreRefused) {
    EXPECT_EQ(errorOf([] { AtomicFile::write("x", "", 0600, testsupport::testEnv()); }),
              AurenError::invalidInput("File path must be a file URL."));
    EXPECT_EQ(errorOf([] { AtomicFile::append("x", "", 0600, false, testsupport::testEnv()); }),
              AurenError::invalidInput("Journal path must be a file URL."));
    EXPECT_EQ(errorOf([] { AtomicFile::write("x", "/", 0600, testsupport::testEnv()); }),
              AurenError::invalidInput("Invalid file path."));
}

// The error names the folder and not x.json. write does not make missing parents;
// ensurePrivateDirectory does.
TEST(AtomicFile, MissingParentFolderIsAnError) {
    TemporaryFolder folder;
    EXPECT_EQ(errorOf([&] { AtomicFile::write("x", folder / "missing" / "x.json", 0600, testsupport::testEnv()); }),
              AurenError::io("Cannot open folder missing: No such file or directory."));
}

// A power loss at any instant of a write or an append leaves the file's old
// content or its new one, never a missing or torn file; once the call has
// returned, only the new one.
TEST(AtomicFile, APowerLossLeavesTheOldOrTheNewContent) {
    using Change = std::function<void(const fs::path&, const SystemEnv&)>;
    // One change with the content on either side of it. The change must use the environment it is
    // handed, since that is how the harness gets to see its steps.
    struct Case {
        const char* name;
        std::optional<std::string> before;  // nothing: no file yet
        Change change;
        std::string after;
    };
    const Case cases[] = {
        {"replacing write", "old",
         [](const fs::path& url, const SystemEnv& env) { AtomicFile::write("new", url, 0600, env); }, "new"},
        {"first write", std::nullopt,
         [](const fs::path& url, const SystemEnv& env) { AtomicFile::write("new", url, 0600, env); }, "new"},
        {"create", std::nullopt,
         [](const fs::path& url, const SystemEnv& env) { AtomicFile::create("new", url, 0600, env); }, "new"},
        {"streamed write", "old",
         [](const fs::path& url, const SystemEnv& env) {
             // The body may hold env by reference because writeStream runs it before returning.
             AtomicFile::writeStream(
                 url, 0600, false, [&env](int fd) { AtomicFile::writeAll("new", fd, std::nullopt, env); }, env);
         },
         "new"},
        {"journal append", "a\n",
         [](const fs::path& url, const SystemEnv& env) { AtomicFile::append("b\n", url, 0600, true, env); }, "a\nb\n"},
        {"first journal append", std::nullopt,
         [](const fs::path& url, const SystemEnv& env) { AtomicFile::append("b\n", url, 0600, true, env); }, "b\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const auto url = folder / "x.json";
        // Written before the harness is built, so the old content belongs to the starting state
        // and not to the change under test.
        if (c.before) writeFile(url, *c.before);
        PowerLossHarness harness(folder.path());
        harness.run([&](const SystemEnv& env) { c.change(url, env); });

        // With no file at first, the old state is an empty image, so a missing x.json is then a
        // valid result. For the append to "a\n", a torn "a\nb" matches neither image and fails.
        const PowerLossImage before = c.before ? PowerLossImage{{"x.json", *c.before}} : PowerLossImage{};
        const PowerLossImage after{{"x.json", c.after}};
        const auto& images = harness.images();
        // Stops one short of the end: the last image is the state after the call has returned,
        // where the old content no longer counts and the stricter check below applies.
        for (std::size_t instant = 0; instant + 1 < images.size(); ++instant) {
            EXPECT_TRUE(images[instant] == before || images[instant] == after) << "instant " << instant;
        }
        EXPECT_EQ(images.back(), after);
    }
}

// The system calls of a write go through the file steps of the environment
// it is given: a step of that environment failing fails the write with the
// step's error and leaves the old content, and a write step that takes the
// bytes a few at a time still writes them all.
TEST(AtomicFile, WritesThroughTheFileStepsOfTheEnvironmentItIsGiven) {
    struct Case {
        const char* name;
        std::function<void(FileSteps&)> change;
        const char* message;  // nullptr: the write succeeds
    };
    const std::vector<Case> cases{
        {"write step fails",
         [](FileSteps& files) {
             // Fails the way the system call does, with errno set and -1 returned; the end of the
             // message is made from that errno.
             files.write = [](int, const void*, std::size_t) -> ssize_t {
                 errno = ENOSPC;
                 return -1;
             };
         },
         "Cannot write x.json: No space left on device."},
        {"fsync step fails",
         [](FileSteps& files) {
             // Fails for any descriptor, the folder's included. The file is flushed first, so the
             // message names x.json and the rename is not reached.
             files.fsync = [](int) {
                 errno = EIO;
                 return -1;
             };
         },
         "Cannot save x.json: Input/output error."},
        {"rename step fails",
         [](FileSteps& files) {
             files.rename = [](int, const char*, int, const char*, unsigned) {
                 errno = EXDEV;
                 return -1;
             };
         },
         "Cannot publish x.json: Invalid cross-device link."},
        {"write step takes two bytes at a time",
         [](FileSteps& files) {
             // "new content" has 11 bytes, so it takes six calls: five of two bytes and one of the
             // last byte. A writer that ignored the returned count would leave a gap or stop
             // early.
             files.write = [](int fd, const void* bytes, std::size_t count) {
                 return FileSteps::systemWrite(fd, bytes, std::min<std::size_t>(count, 2));
             };
         },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const auto target = folder / "x.json";
        writeFile(target, "old");
        // A new environment for each case, so a step replaced in one does not carry over into the
        // next.
        SystemEnv env;
        c.change(env.files);
        LogCapture logs;
        const auto error = errorOf([&] { AtomicFile::write("new content", target, 0600, env); });
        if (c.message == nullptr) {
            EXPECT_FALSE(error);
            EXPECT_EQ(readFile(target), "new content");
        } else {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->message(), c.message);
            EXPECT_EQ(readFile(target), "old");
        }
        EXPECT_FALSE(hasTemporaryFile(folder.path()));
    }
}

// The hooks an environment carries are the ones the layer uses; an
// environment without any, the host's, has none.
TEST(AtomicFile, OnlyTheEnvironmentCarriesTheHooks) {
    TemporaryFolder folder;
    FaultPlan carried;
    AtomicFile::write("a", folder / "a.json", 0600, envWithHooks({.faultPlan = &carried}));
    // Three steps even though a.json is new: file flush, rename, folder flush.
    EXPECT_EQ(carried.steps().size(), 3u);

    AtomicFile::write("b", folder / "b.json", 0600, SystemEnv::system());
    // Hooks kept in some global place would have raised the count to 6 with the second write.
    EXPECT_EQ(carried.steps().size(), 3u);
    const FileHooks& unset = AtomicFile::hooksOf(SystemEnv::host());
    EXPECT_EQ(unset.faultPlan, nullptr);
    EXPECT_FALSE(unset.failCall);
}

}  // namespace AtomicFileTests
}  // namespace auren

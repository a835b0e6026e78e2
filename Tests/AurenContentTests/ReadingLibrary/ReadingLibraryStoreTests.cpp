/*
 * Runs the store of the Reading list and of the saved texts against real temporary folders. A load
 * gives the entries, a notice for the user and two flags: whether the list may be saved, and
 * whether it is out of reach just for now. A save works under a lock and refuses when the file is
 * no longer the one the store read or wrote, so several tests load, disturb the folder and then
 * save. Conditions that are hard to produce are put in from outside: clock and user through
 * SystemEnv, short reads through the read step, and lock, flush and volume behavior through
 * ReadingOverrides.
 */
#include "AurenContent/ReadingLibrary/ReadingLibraryStore.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "AurenContent/ReadingLibrary/ReadingLibraryLock.hpp"
#include "AurenContent/ReadingPaths/ReadingOverrides.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "ReadingLocks/ReadingLockProbe.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace ReadingLibraryStoreTests {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::StartsWith;
using testsupport::ReadingLockProbe;
using testsupport::readFile;
using testsupport::TemporaryFolder;
using testsupport::thrownMessage;
using testsupport::writeFile;

// The id is random, so two calls with one name give entries that differ. Keep the entry in a
// variable when it is to be compared with what was loaded.
ReadingEntry entryNamed(const std::string& name) {
    return ReadingEntry::make(UUID::random(), dateFromUnixSeconds(1'718'007'300), ReadingSource::file("/books/" + name),
                              std::nullopt, 1.0);
}

// A support folder and the store inside it.
struct Library {
    // Gives the paths but does not make the store's folder, so a test can begin without one. Each
    // call of store() returns a new store that remembers nothing of an earlier load, which is how
    // the tests read a list back independently.
    TemporaryFolder support;
    fs::path folder = support / "ReadingLibrary";
    fs::path index = folder / "library.json";

    ReadingLibraryStore store(SystemEnv env = SystemEnv::system(), ReadingLibraryFiles::ReadStep read = {}) const {
        return ReadingLibraryStore(folder.string(), std::move(env), std::move(read));
    }

    std::set<std::string> names() const {
        std::set<std::string> found;
        // Hidden files are included, so a comparison with this set also shows lock files and
        // leftover temporaries. The folder has to exist.
        for (const auto& entry : fs::directory_iterator(folder)) found.insert(entry.path().filename().string());
        return found;
    }
};

unsigned permissionsOf(const fs::path& path) {
    struct stat status {};
    // A failed stat gives 0, which no test expects, so a missing file shows up as wrong
    // permissions.
    if (::stat(path.c_str(), &status) != 0) return 0;
    // The mask keeps the set-id and sticky bits besides the usual nine, so none of them can be set
    // unnoticed.
    return status.st_mode & 07777;
}

// Builds the file's text without going through the store, with a free choice of version, so tests
// can place lists the store itself would not write.
std::string storedList(const std::vector<ReadingEntry>& entries, std::int64_t version = 2) {
    nlohmann::json list = {{"kind", "murmel.reading-library"}, {"schemaVersion", version}, {"entries", entries}};
    return list.dump();
}

TEST(ReadingLibraryStore, FirstSaveMakesAPrivateFolderLockAndListThatLoadsBack) {
    Library library;
    auto store = ReadingLibraryStore::standard(library.support.path().string(), testsupport::testEnv());
    EXPECT_EQ(store.indexURL(), library.index.string());
    // No list yet is a normal start: empty, without a notice and writable. The next check shows
    // that loading does not make the folder.
    EXPECT_EQ(store.load(), (ReadingLibraryStore::Loaded{{}, std::nullopt, true, false}));
    EXPECT_FALSE(fs::exists(library.folder));

    const std::vector<ReadingEntry> entries = {entryNamed("a.txt"), entryNamed("b.pdf")};
    store.save(entries, true);
    // Folder, lock and list are for the owner alone, because the list tells what a person reads
    // and where the files are.
    EXPECT_EQ(permissionsOf(library.folder), 0700u);
    EXPECT_EQ(permissionsOf(library.folder / ".library.lock"), 0600u);
    EXPECT_EQ(permissionsOf(library.index), 0600u);
    // No temporary file stays behind after a save that succeeded.
    EXPECT_EQ(library.names(), (std::set<std::string>{".library.lock", "library.json"}));
    const auto stored = nlohmann::json::parse(readFile(library.index));
    EXPECT_EQ(stored["kind"], "murmel.reading-library");
    EXPECT_EQ(stored["schemaVersion"], 2);

    EXPECT_EQ(library.store().load(), (ReadingLibraryStore::Loaded{entries, std::nullopt, true, false}));
    // The same store saves again over the list it wrote.
    store.save({entries[0]}, false);
    // The store compares the file with the one it saved last, not just with the one it loaded;
    // otherwise its own first save would look like somebody else's change.
    EXPECT_EQ(library.store().load().entries, std::vector<ReadingEntry>{entries[0]});
}

TEST(ReadingLibraryStore, UnreadableListIsSetAsideAndAFreshOneStarted) {
    const std::string goodEntry = nlohmann::json(entryNamed("a.txt")).dump();
    // Each row has one thing wrong. The last holds a valid entry beside a bad one: at the current
    // version that refuses the whole list instead of showing the part that can be read.
    const std::vector<std::pair<std::string, std::string>> lists = {
        {"not JSON", "{\"kind\": \"murmel.reading-library\", "},
        {"not an object", "[1, 2]"},
        {"another kind", R"({"kind":"other","schemaVersion":2,"entries":[]})"},
        {"no kind", R"({"schemaVersion":2,"entries":[]})"},
        {"kind of another type", R"({"kind":7,"schemaVersion":2,"entries":[]})"},
        {"no version", R"({"kind":"murmel.reading-library","entries":[]})"},
        {"a bad entry",
         R"({"kind":"murmel.reading-library","schemaVersion":2,"entries":[)" + goodEntry + R"(,{"id":"x"}]})"},
    };
    for (const auto& [what, bytes] : lists) {
        SCOPED_TRACE(what);
        Library library;
        fs::create_directories(library.folder);
        writeFile(library.index, bytes);
        auto store = library.store();
        const auto loaded = store.load();
        // Kept in a variable because the iterator found next points into this set.
        const auto names = library.names();
        // The dot at the end of the prefix keeps library.json itself from matching.
        const auto aside = std::find_if(names.begin(), names.end(),
                                        [](const std::string& name) { return name.starts_with("library.json."); });
        ASSERT_NE(aside, names.end());
        // The fifteen characters are the stamp: eight for the date, a hyphen and six for the time.
        EXPECT_EQ(aside->size(), std::string("library.json.unreadable-").size() + 15);
        EXPECT_EQ(readFile(library.folder / *aside), bytes);
        EXPECT_FALSE(fs::exists(library.index));
        EXPECT_EQ(loaded, (ReadingLibraryStore::Loaded{
                              {},
                              "The Reading list could not be read; it was kept as " + *aside +
                                  " and a new list was started. The audio files are still in their folder.",
                              true,
                              false}));
        // The unreadable file was moved away, so the store may write a new list at once, and the
        // copy set aside must survive that.
        store.save({entryNamed("new.txt")}, true);
        EXPECT_EQ(library.store().load().entries.size(), 1u);
        EXPECT_EQ(readFile(library.folder / *aside), bytes);
    }
}

TEST(ReadingLibraryStore, ListOfExactlyTheReadLimitIsReadAndOneByteMoreIsSetAside) {
    for (const std::int64_t extra : {0, 1}) {
        SCOPED_TRACE(extra);
        Library library;
        fs::create_directories(library.folder);
        std::string bytes = storedList({entryNamed("a.txt")});
        // JSON allows spaces after its last brace, so the padded text stays valid and the length
        // is the only difference between the two runs. With extra 0 the one entry loads; with 1
        // the list is set aside.
        bytes.resize(static_cast<std::size_t>(ReadingLibraryStore::largestList + extra), ' ');
        writeFile(library.index, bytes);
        const auto loaded = library.store().load();
        EXPECT_EQ(loaded.entries.size(), extra == 0 ? 1u : 0u);
        EXPECT_EQ(loaded.notice.has_value(), extra == 1);
        EXPECT_TRUE(loaded.writable);
        EXPECT_EQ(fs::exists(library.index), extra == 0);
    }
}

TEST(ReadingLibraryStore, UnreadableListThatCannotBeSetAsideIsToldNotLost) {
    // Two set-asides in one second need the same name: the second is refused.
    Library library;
    fs::create_directories(library.folder);
    SystemEnv frozen;
    // A clock that stands still makes the name of the set-aside file predictable, so that it can
    // be occupied beforehand.
    frozen.wallNow = [] { return dateFromUnixSeconds(1'718'007'300); };
    const std::string aside = "library.json.unreadable-" + ReadingLibraryFiles::stamp(frozen.wallNow());
    // Holds the very name the store will want. Moving the list over it would destroy an earlier
    // copy.
    writeFile(library.folder / aside, "earlier");
    writeFile(library.index, "not JSON");
    auto store = library.store(frozen);
    const auto loaded = store.load();
    EXPECT_THAT(loaded.notice.value_or(""),
                StartsWith("The Reading list could not be read and could not be set aside (Could not move "));
    EXPECT_THAT(loaded.notice.value_or(""), HasSubstr("); readings made now are not kept in it after Murmel quits."));
    // The list could not be moved, so saving would overwrite it. It is not marked as unavailable,
    // because this is not a passing state like a missing drive.
    EXPECT_FALSE(loaded.writable);
    EXPECT_FALSE(loaded.unavailable);
    EXPECT_EQ(readFile(library.index), "not JSON");
    EXPECT_EQ(readFile(library.folder / aside), "earlier");

    // A list reached through a link is no file of ours to move.
    Library linked;
    fs::create_directories(linked.folder);
    writeFile(linked.support / "elsewhere.json", "not JSON");
    // The content is as bad as above, but the name in the folder is a link, so the file that was
    // read and the entry that would be moved are not the same thing.
    fs::create_symlink(linked.support / "elsewhere.json", linked.index);
    EXPECT_EQ(linked.store().load(),
              (ReadingLibraryStore::Loaded{
                  {},
                  "The Reading list changed while it was read; it is read again when you come back to this window.",
                  false,
                  true}));
    EXPECT_TRUE(fs::is_symlink(linked.index));
    // The lock file shows that setting a list aside is attempted under the lock. Loading alone
    // does not make one, as the test of a newer list shows.
    EXPECT_EQ(linked.names(), (std::set<std::string>{".library.lock", "library.json"}));
}

TEST(ReadingLibraryStore, ListThatCannotBeOpenedIsUnavailableForNow) {
    Library library;
    // Makes the store's folder too, being its parent. The path exists but cannot be read as a
    // file, and it is reported as out of reach instead of being set aside.
    fs::create_directories(library.index);  // a folder where the list should be
    EXPECT_EQ(library.store().load(),
              (ReadingLibraryStore::Loaded{{},
                                           "The Reading list could not be read (Could not read " +
                                               library.index.string() +
                                               ": it is not a regular file.); it is read again when you come "
                                               "back to this window.",
                                           false,
                                           true}));
    EXPECT_TRUE(fs::is_directory(library.index));
}

TEST(ReadingLibraryStore, NewerListIsShownReadOnlyAndNeverWrittenOver) {
    Library library;
    fs::create_directories(library.folder);
    const ReadingEntry kept = entryNamed("kept.txt");
    // Version 3 is one above what the store writes. Entries are then judged one by one: the valid
    // one is shown, while the unknown state and the entry without an id are left out. The same
    // faults at version 2 would refuse the whole list.
    nlohmann::json list = nlohmann::json::parse(storedList({kept, entryNamed("b.txt")}, 3));
    list["entries"][1]["state"] = "archived";
    list["entries"].push_back({{"title", "no id"}});
    list["futureKey"] = true;
    const std::string bytes = list.dump();
    writeFile(library.index, bytes);

    auto store = library.store();
    EXPECT_EQ(store.load(), (ReadingLibraryStore::Loaded{
                                {kept},
                                "The Reading list was saved by a newer Murmel; it is shown but not changed here.",
                                false,
                                false}));
    // The refusal repeats the notice given by the load. Saving would lose the entries and keys
    // that this version could not read.
    EXPECT_EQ(thrownMessage([&] { store.save({kept}, false); }),
              "The Reading list was saved by a newer Murmel; it is shown but not changed here.");
    EXPECT_EQ(readFile(library.index), bytes);
    // Not even a lock file was made, so the refusal comes before anything is written to the
    // folder.
    EXPECT_EQ(library.names(), (std::set<std::string>{"library.json"}));
}

TEST(ReadingLibraryStore, ListChangedByAnotherSinceTheLoadIsNotWrittenOver) {
    const std::vector<ReadingEntry> first = {entryNamed("first.txt")};
    // listBefore says whether a list exists when the store loads; change then alters the folder
    // between that load and the save.
    struct Case {
        std::string what;
        bool listBefore;
        std::function<void(const Library&)> change;
    };
    const std::vector<Case> cases = {
        {"replaced",
         true,
         [&](const Library& library) {
             // The new file holds the same bytes as the old one, yet the save must refuse. What
             // counts is which file it is, not its text.
             writeFile(library.folder / "other", storedList(first));
             fs::rename(library.folder / "other", library.index);
         }},
        {"removed", true, [](const Library& library) { fs::remove(library.index); }},
        {"created", false, [&](const Library& library) { writeFile(library.index, storedList(first)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Library library;
        fs::create_directories(library.folder);
        if (c.listBefore) writeFile(library.index, storedList(first));
        auto store = library.store();
        // The load has to come before the change, since it is what fixes the state that the save
        // compares with.
        EXPECT_TRUE(store.load().writable);
        c.change(library);
        // An absent list is noted as an empty text, so the check after the save also catches a
        // list created where there was none.
        const std::string before = fs::exists(library.index) ? readFile(library.index) : "";
        const std::string message = thrownMessage([&] { store.save({entryNamed("mine.txt")}, true); });
        EXPECT_EQ(message, "The Reading list at " + library.index.string() +
                               " is not the one Murmel read (another disk may be connected at that place, or "
                               "another copy of Murmel changed it); it is not written over. Quit and open Murmel "
                               "again to read it.");
        EXPECT_EQ(fs::exists(library.index) ? readFile(library.index) : "", before);
    }

    // A list reached through a symbolic link is read, but never written through it.
    Library linked;
    fs::create_directories(linked.folder);
    writeFile(linked.support / "elsewhere.json", storedList(first));
    fs::create_symlink(linked.support / "elsewhere.json", linked.index);
    auto store = linked.store();
    // Reading follows the link, but a save that replaces by name would put a file where the link
    // is and cut it off from its target, so it is refused.
    EXPECT_EQ(store.load().entries, first);
    EXPECT_THAT(thrownMessage([&] { store.save({}, false); }), HasSubstr("it is not written over."));
    EXPECT_TRUE(fs::is_symlink(linked.index));
    EXPECT_EQ(readFile(linked.support / "elsewhere.json"), storedList(first));
}

TEST(ReadingLibraryStore, ListReadAFewBytesAtATimeStillLoads) {
    Library library;
    const std::vector<ReadingEntry> entries = {entryNamed("a.txt"), entryNamed("b.txt"), entryNamed("c.txt")};
    library.store().save(entries, true);
    int calls = 0;
    // Each call gives at most three bytes, and the second is interrupted with EINTR. The reader
    // has to go on after a short read and repeat the interrupted one, or it would take part of a
    // list for the whole.
    auto store = library.store(SystemEnv::system(), [&calls](int fd, void* bytes, std::size_t count) -> ssize_t {
        ++calls;
        if (calls == 2) {
            errno = EINTR;
            return -1;
        }
        return ::read(fd, bytes, std::min<std::size_t>(count, 3));
    });
    EXPECT_EQ(store.load(), (ReadingLibraryStore::Loaded{entries, std::nullopt, true, false}));
    // A hundred calls of three bytes cover at most 300 bytes, less than this list, so a greater
    // count shows that the step really was used for all of it.
    EXPECT_GT(calls, 100);
    // No set-aside copy: a slow or interrupted read was not mistaken for damage.
    EXPECT_EQ(library.names(), (std::set<std::string>{".library.lock", "library.json"}));
}

// Whether this process waits for a flock held by another (a "->" line of /proc/locks).
bool waitsForFileLock() {
    std::ifstream locks("/proc/locks");
    // The spaces around the number keep process 12 from matching a line about process 123.
    const std::string pid = " " + std::to_string(::getpid()) + " ";
    std::string line;
    while (std::getline(locks, line))
        if (line.find("->") != std::string::npos && line.find("FLOCK") != std::string::npos &&
            line.find(pid) != std::string::npos)
            return true;
    return false;
}

TEST(ReadingLibraryStore, SaveWaitsForAnotherProcessHoldingTheLock) {
    Library library;
    auto store = library.store();
    // Makes the lock file, which the probe then opens by its path.
    store.save({entryNamed("a.txt")}, true);
    ReadingLockProbe holder("flock", (library.folder / ".library.lock").string());
    // Waits until the lock is really held; without this the saver below could get it first.
    ASSERT_THAT(holder.next(), StartsWith("held "));

    // Written by the saver thread and read by this one, hence atomic.
    std::atomic<bool> saved{false};
    std::thread saver([&] {
        store.save({entryNamed("b.txt"), entryNamed("c.txt")}, true);
        saved = true;
    });
    while (!waitsForFileLock()) std::this_thread::yield();
    // By now the saver is known to be blocked on the lock, so this does not depend on timing: the
    // flag cannot be set before the holder lets go.
    EXPECT_FALSE(saved);
    // Loading does not wait for the lock and sees the complete old list while a writer is queued.
    EXPECT_EQ(library.store().load().entries.size(), 1u);
    EXPECT_EQ(holder.finish(), 0);
    // The thread uses local variables of this test and has to end before they do. After the join
    // the new list is certain to be in place.
    saver.join();
    EXPECT_TRUE(saved);
    EXPECT_EQ(library.store().load().entries.size(), 2u);
}

TEST(ReadingLibraryStore, VolumeWithoutFileLocksSavesUnderTheReservation) {
    Library library;
    std::vector<bool> reservedAtSync;
    std::vector<std::string> lockedPaths;
    ReadingOverrides overrides;
    overrides.lockCall = [&](const std::string& path, int) {
        lockedPaths.push_back(path);
        // ENOTSUP is how a file system says that it has no such locks. It leads to the reservation
        // file, while the errors in the next test end the save.
        errno = ENOTSUP;
        return -1;
    };
    std::string record;
    overrides.folderSync = [&](int) {
        // The folder is synced while the change is being completed, so the reservation must still
        // exist at that moment; giving it up earlier would let another process in.
        reservedAtSync.push_back(fs::exists(library.folder / ".library.reservation"));
        // The record has to be read here, since the file is gone once the save returns.
        if (record.empty()) record = readFile(library.folder / ".library.reservation");
        return 0;
    };
    // The overrides hold references to the variables above. Those are declared earlier and so are
    // destroyed after this scope has ended.
    const ReadingOverrides::Scope bound(std::move(overrides));
    auto store = library.store();
    store.save({entryNamed("a.txt")}, true);
    store.saveDocument(ReadableDocument("T", std::nullopt, std::nullopt, {{std::nullopt, 0, {"Text."}}}),
                       UUID::random());
    // The list and the saved text are both guarded by the one lock of the folder, and each save
    // tries it once.
    EXPECT_EQ(lockedPaths, (std::vector<std::string>(2, (library.folder / ".library.lock").string())));
    EXPECT_EQ(reservedAtSync, (std::vector<bool>{true, true}));
    // The record names this computer by its id for this application only.
    const auto held = ReadingReservationRecord::decoded(record);
    ASSERT_TRUE(held.has_value()) << record;
    EXPECT_EQ(held->pid, ::getpid());
    EXPECT_EQ(held->machine, ReadingReservationRecord::machineID());
    std::ifstream machineFile("/etc/machine-id");
    std::string rawMachine;
    // Where the file is missing or empty there is nothing to compare, and the check is skipped.
    if (machineFile >> rawMachine && !rawMachine.empty()) {
        std::string digits;
        // The record may have hyphens and capitals that the raw id lacks. Without them a mere
        // change of spelling would pass as a different id.
        for (const char c : held->machine)
            if (c != '-') digits.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        EXPECT_NE(digits, rawMachine);
    }
    // The reservation is given up after use; one left behind would stand in the way of later
    // saves.
    EXPECT_FALSE(fs::exists(library.folder / ".library.reservation"));
    EXPECT_EQ(library.store().load().entries.size(), 1u);
}

TEST(ReadingLibraryStore, LockFailuresOtherThanUnsupportedAreErrors) {
    Library library;
    ReadingOverrides overrides;
    int calls = 0;
    overrides.lockCall = [&](const std::string&, int) {
        ++calls;
        // The first failure is an interruption and is tried again; the second is a real error and
        // ends the save. That makes two calls, and an ENOLCK must not fall back to the
        // reservation.
        errno = calls == 1 ? EINTR : ENOLCK;
        return -1;
    };
    const ReadingOverrides::Scope bound(std::move(overrides));
    auto store = library.store();
    EXPECT_EQ(thrownMessage([&] { store.save({}, true); }),
              "Could not lock the Reading list (" + (library.folder / ".library.lock").string() +
                  "): " + std::strerror(ENOLCK));
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(fs::exists(library.index));
}

TEST(ReadingLibraryStore, UnflushedFolderLeavesTheNewListInPlaceAndTheNextSaveGoesAhead) {
    Library library;
    auto store = library.store();
    {
        // The inner block limits the failing sync to this one save, so the save after it runs
        // normally.
        ReadingOverrides overrides;
        overrides.folderSync = [](int) {
            errno = EIO;
            return -1;
        };
        const ReadingOverrides::Scope bound(std::move(overrides));
        try {
            store.save({entryNamed("a.txt")}, true);
            ADD_FAILURE() << "saved";
        } catch (const ReadingLibraryStore::PlacedButNotFlushed& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Could not save library.json: " + library.folder.string() + ": " + std::strerror(EIO));
            // The exception carries the identity of the file that was already put in place,
            // because the save failed only after that step.
            EXPECT_EQ(ExclusivePublisher::FileIdentity::lookup(library.index), error.identity);
        }
    }
    EXPECT_EQ(library.store().load().entries.size(), 1u);
    // This is the same store that failed. It must recognize the file in place as its own, or it
    // would refuse to save over it.
    store.save({entryNamed("a.txt"), entryNamed("b.txt")}, true);
    EXPECT_EQ(library.store().load().entries.size(), 2u);
}

TEST(ReadingLibraryStore, GrowingSaveIsCappedAndLeavesTheOldList) {
    Library library;
    auto store = library.store();
    store.save({entryNamed("a.txt")}, true);
    const std::string before = readFile(library.index);
    ReadingEntry big = entryNamed("big.txt");
    // The title alone has the permitted number of bytes, so with the rest of the JSON the list is
    // certainly over it. The limit in the message, 33554432, is 32 * 1024 * 1024.
    big.title = std::string(ReadingLibraryStore::maximumBytes, 'x');
    EXPECT_THAT(thrownMessage([&] { store.save({big}, true); }),
                testing::MatchesRegex("The Reading list is too large to save \\([0-9]+ bytes; at most 33554432\\)\\. "
                                      "Delete some readings\\."));
    EXPECT_EQ(readFile(library.index), before);
    // The same list is written when the second argument is false. The limit holds for saves that
    // add to the list; one that does not grow it has to go through, or a list already too large
    // could never be made smaller.
    store.save({big}, false);
    EXPECT_GT(static_cast<std::int64_t>(fs::file_size(library.index)), ReadingLibraryStore::maximumBytes);
}

TEST(ReadingLibraryStore, ListOnADisconnectedDriveIsUnavailableAndNothingIsMadeThere) {
    TemporaryFolder root;
    // Resolved so that the store's path begins with exactly the volumes folder given below.
    const std::string media = fs::canonical(root.path()).string() + "/media";
    fs::create_directories(media);
    // Makes the temporary folder stand for the place where drives are mounted. The first name
    // under it, Stick, is then the drive, and it is missing.
    const ReadingOverrides::Scope volumes({.volumesFolder = media + "/"});
    ReadingLibraryStore store(media + "/Stick/Support/ReadingLibrary", testsupport::testEnv());
    const std::string reason = "the drive or share \u201CStick\u201D is not connected";
    EXPECT_EQ(store.load(), (ReadingLibraryStore::Loaded{{},
                                                         "The Reading list is unavailable: " + reason +
                                                             ". Connect it; the list shows again when Murmel finds it.",
                                                         false,
                                                         true}));
    // Every operation gives the same reason behind its own opening words, so a user can tell the
    // list from the saved texts.
    EXPECT_EQ(thrownMessage([&] { store.save({entryNamed("a.txt")}, true); }),
              "The Reading list's folder is unavailable: " + reason + ".");
    const UUID id = UUID::random();
    EXPECT_EQ(thrownMessage([&] { (void)store.document(id); }),
              "The text saved for this reading is unavailable: " + reason + ".");
    EXPECT_EQ(thrownMessage([&] { store.saveDocument(ReadableDocument(), id); }),
              "The folder of the saved texts is unavailable: " + reason + ".");
    EXPECT_EQ(thrownMessage([&] { store.removeDocument(id); }),
              "The folder of the saved texts is unavailable: " + reason + ".");
    // Making the missing folders would put a list under the mount point on the local disk, where
    // it would be hidden once the drive is connected.
    EXPECT_TRUE(fs::is_empty(media));
}

// Documents made here differ in their text alone, so a comparison shows which save is on disk.
ReadableDocument documentSaying(const std::string& text) {
    return ReadableDocument("Title", std::nullopt, "en", {{std::nullopt, 0, {text}}});
}

TEST(ReadingLibraryStore, SavedTextsAreKeptOncePerReadingAndRemovedWithTheirLeftovers) {
    Library library;
    auto store = library.store();
    const UUID id = UUID::random();
    const UUID other = UUID::random();
    // A text that was never saved is an empty answer and not an error, even while the folder does
    // not exist.
    EXPECT_EQ(store.document(id), std::nullopt);
    EXPECT_FALSE(store.hasDocument(id));
    store.removeDocument(id);  // nothing saved yet

    store.saveDocument(documentSaying("First."), id);
    const fs::path documents = library.folder / "Documents";
    const fs::path file = documents / (id.uuidString() + ".json");
    EXPECT_EQ(permissionsOf(documents), 0700u);
    EXPECT_EQ(permissionsOf(file), 0600u);
    EXPECT_TRUE(store.hasDocument(id));
    EXPECT_EQ(store.document(id), documentSaying("First."));

    // A saved text is never replaced: the second save fails and names the file, and the first text
    // stays.
    const std::string message = thrownMessage([&] { store.saveDocument(documentSaying("Second."), id); });
    EXPECT_THAT(message, StartsWith("Could not save " + id.uuidString() + ".json: Already saved"));
    EXPECT_THAT(message, HasSubstr(file.string()));
    EXPECT_EQ(store.document(id), documentSaying("First."));

    // The shape of an interrupted save: a dot, the target's name, another UUID and .tmp. The name
    // of the target is what ties a leftover to its reading.
    const std::string ownLeftover = "." + id.uuidString() + ".json." + newUUIDString() + ".tmp";
    const std::string otherLeftover = "." + other.uuidString() + ".json." + newUUIDString() + ".tmp";
    writeFile(documents / ownLeftover, "x");
    writeFile(documents / otherLeftover, "y");
    // Removes the text together with the leftovers of this id. Those of another reading stay, as a
    // save of that reading might still be using them.
    store.removeDocument(id);
    EXPECT_FALSE(store.hasDocument(id));
    EXPECT_EQ(store.document(id), std::nullopt);
    EXPECT_FALSE(fs::exists(documents / ownLeftover));
    EXPECT_TRUE(fs::exists(documents / otherLeftover));
    // Removing what is already gone must not fail, so a deletion can be repeated.
    store.removeDocument(id);
}

TEST(ReadingLibraryStore, SweepRemovesOnlyItsOwnLeftovers) {
    Library library;
    library.store().save({}, true);
    const fs::path documents = library.folder / "Documents";
    fs::create_directories(documents);
    const std::string uuid = newUUIDString();
    struct Leftover {
        fs::path path;
        bool removed;
    };
    // A name is swept when it has the full temporary form and a target that belongs in its folder:
    // library.json beside the list, a UUID with .json in Documents. The rows marked false miss one
    // of these, such as .notes.json in Documents, whose target is no UUID.
    const std::vector<Leftover> files = {
        {library.folder / (".library.json." + uuid + ".tmp"), true},
        {library.folder / (".library.json." + newUUIDString() + ".tmp"), true},
        {documents / ("." + newUUIDString() + ".json." + uuid + ".tmp"), true},
        {library.folder / (".library.json.not-a-uuid.tmp"), false},
        {library.folder / (".other.json." + uuid + ".tmp"), false},
        {documents / (".notes.json." + uuid + ".tmp"), false},
        {library.folder / ("." + uuid + ".tmp"), false},
        {library.folder / "library.json.tmp", false},
    };
    for (const auto& file : files) writeFile(file.path, "left");
    const fs::path link = library.folder / (".library.json." + newUUIDString() + ".tmp");
    // The name fits the pattern, but it is a link. Neither the link nor the list it points to may
    // be removed.
    fs::create_symlink(library.index, link);

    // As another user, none of them is ours.
    SystemEnv stranger;
    stranger.effectiveUser = [] { return ::getuid() + 1; };
    // Runs before the real sweep, while the files that could be removed are still there to be
    // spared.
    library.store(stranger).sweepTemporaries();
    for (const auto& file : files) EXPECT_TRUE(fs::exists(file.path)) << file.path;

    library.store().sweepTemporaries();
    for (const auto& file : files) EXPECT_EQ(fs::exists(file.path), !file.removed) << file.path;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::exists(library.index));
    // A store folder that is not there is nothing to sweep.
    ReadingLibraryStore((library.support / "missing").string(), testsupport::testEnv()).sweepTemporaries();
    EXPECT_FALSE(fs::exists(library.support / "missing"));
}

TEST(ReadingLibraryStore, ASaveRemovesTheListsLeftoversAndAnotherUsersSaveIsRefused) {
    Library library;
    library.store().save({}, true);
    const fs::path killed = library.folder / (".library.json." + newUUIDString() + ".tmp");
    const fs::path other = library.folder / (".other.json." + newUUIDString() + ".tmp");
    writeFile(killed, "left");
    writeFile(other, "left");

    SystemEnv stranger;
    stranger.effectiveUser = [] { return ::getuid() + 1; };
    // The message names the user who owns the folder, not the one who tried to save.
    EXPECT_EQ(thrownMessage([&] { library.store(stranger).save({}, true); }),
              "The Reading list folder belongs to another user (uid " + std::to_string(::getuid()) +
                  "); run the command as that user, so that its files stay theirs.");
    // The refusal comes before the sweep, so a stranger's save does not remove the owner's files.
    EXPECT_TRUE(fs::exists(killed));

    // Any command's save sweeps, not only the app's Reading section.
    library.store().save({}, true);
    EXPECT_FALSE(fs::exists(killed));
    // A save clears leftovers of the list alone; a well-formed temporary name with another target
    // is left for whoever made it.
    EXPECT_TRUE(fs::exists(other));
}

TEST(ReadingLibraryFiles, TemporaryTargets) {
    const std::string uuid = "6A1D2C3B-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
    // The target is what remains between the leading dot and the ending of a dot, a UUID and .tmp:
    // ".x.<uuid>.tmp" gives "x", with the UUID in either case. If nothing remains, as with one or
    // two dots before the UUID, there is no target.
    const std::vector<std::pair<std::string, std::optional<std::string>>> names = {
        {".library.json." + uuid + ".tmp", "library.json"},
        {".x." + std::string("6a1d2c3b-4e5f-4a6b-8c7d-9e0f1a2b3c4d") + ".tmp", "x"},
        {"library.json." + uuid + ".tmp", std::nullopt},
        {".library.json." + uuid, std::nullopt},
        {".library.json.1234.tmp", std::nullopt},
        {"." + uuid + ".tmp", std::nullopt},
        {".." + uuid + ".tmp", std::nullopt},
        {".tmp", std::nullopt},
    };
    for (const auto& [name, target] : names) EXPECT_EQ(ReadingLibraryFiles::temporaryTarget(name), target) << name;
}

TEST(ReadingLibraryFiles, StampIsFifteenCharactersOfLocalDateAndTime) {
    const std::string stamp = ReadingLibraryFiles::stamp(dateFromUnixSeconds(1'718'007'300));
    // The moment is 08:15 UTC on 10 June 2024, but the stamp is in local time. At ten hours behind
    // UTC it is 22:15 on the 9th, so the pattern allows the neighboring days and leaves the time
    // open.
    EXPECT_THAT(stamp, testing::MatchesRegex("20240610-[0-9]{6}|20240609-[0-9]{6}|20240611-[0-9]{6}"));
}

}  // namespace ReadingLibraryStoreTests
}  // namespace auren

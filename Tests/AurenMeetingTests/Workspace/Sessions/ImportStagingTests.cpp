/*
 * Exercises the staging of an import: a hidden, locked and marked folder in the sessions root
 * where a session is built before it is moved into place. The tests follow that path from create
 * through createSession and an optional lease to publish or discard, and check the sweep of
 * folders that crashed imports left behind. System calls go through a replaceable table, which
 * lets a test fail a step or swap a folder between two steps. The last test drives a whole import
 * through faults at each step and accepts only two outcomes: no session listed, or a complete one.
 */
#include "AurenMeeting/Workspace/Sessions/ImportStaging.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenMeeting/Workspace/Sessions/ImportStagingCalls.hpp"
#include "AurenStorage/Session/ProcessingLease.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "Support/FaultSweep.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace ImportStagingTests {

using namespace testsupport;
namespace fs = std::filesystem;

// The comparison covers the whole text with its final newline, 39 bytes in all. The sweep cases
// below show that a byte fewer, a byte more or one changed digit makes the folder something the
// sweep leaves alone.
const std::string marker = "{\"auren\":\"import-staging\",\"version\":1}\n";
const std::string removedLine = "Removed an import that did not finish";

// An import folder as a crashed import leaves it: the marker (or the given
// bytes), optionally a lock file, last changed at `changed`.
struct LeftImport {
    std::optional<std::string> markerBytes = marker;
    bool lockFile = true;
};

// The session folder inside holds a manifest, so a test can tell an untouched import from one that
// was partly removed.
void makeLeftImport(const fs::path& folder, const LeftImport& left) {
    fs::create_directory(folder);
    ::chmod(folder.c_str(), 0700);
    fs::create_directory(folder / "E621E1F8-C36C-495A-93FC-0C247A3E6E5F.auren");
    writeFile(folder / "E621E1F8-C36C-495A-93FC-0C247A3E6E5F.auren" / "manifest.json", "{}");
    if (left.markerBytes) writeFile(folder / ".auren-import", *left.markerBytes);
    if (left.lockFile) writeFile(folder / ".import.lock", "");
}

// Has to come after the last entry is made in the folder, because creating an entry moves the
// folder's modification time to the present. AT_SYMLINK_NOFOLLOW makes it act on a link itself and
// not on its target.
void setChanged(const fs::path& entry, std::int64_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, entry.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << std::strerror(errno);
}

Date secondsAfterEpoch(std::int64_t seconds) { return Date(std::chrono::seconds(seconds)); }

std::string importFolderName() { return ".import-" + newUUIDString(); }

// Whether some other open file description can take `lockFile`'s lock now.
bool lockIsFree(const fs::path& lockFile) {
    // A flock belongs to the open file description, so this separate open conflicts even with a
    // lock held by the same process. If the lock is obtained here, it goes again when the
    // descriptor closes on return.
    const UniqueFD fd(::open(lockFile.c_str(), O_RDWR | O_CLOEXEC));
    // A file that is gone counts as free; one that exists but cannot be opened does not.
    if (!fd) return !entryExists(lockFile);
    return ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
}

struct Staged {
    std::unique_ptr<ImportStaging> staging;
    std::string session;
};

// Brings a staging to the point just before publication: the session is made and finished but
// still inside the import folder. sessionName() may be dereferenced because createSession has
// already run.
Staged stageSession(const fs::path& root, const ImportStagingCalls& calls = {.env = testsupport::testEnv()}) {
    Staged staged{ImportStaging::create(root, calls), {}};
    const auto archive = staged.staging->createSession("Imported call", "en-US", SpeechBackend::speech);
    archive->finish("complete", false);
    staged.session = *staged.staging->sessionName();
    return staged;
}

TEST(ImportStaging, CreateMakesAMissingRootThenALockedMarkedImportFolder) {
    TemporaryFolder folder;
    // Pins the umask so the result does not depend on the shell. Under 022 a folder made with mode
    // 0777 would come out as 0755, so the 0700 expected below must have been asked for.
    const UmaskScope umask(022);
    const auto root = folder / "support" / "Sessions";
    const auto staging = ImportStaging::create(root, ImportStagingCalls{.env = testsupport::testEnv()});

    EXPECT_EQ(permissionsOf(root), 0700u);
    EXPECT_EQ(permissionsOf(folder / "support"), 0700u);
    const auto& name = staging->name();
    ASSERT_EQ(name.rfind(".import-", 0), 0u);
    // ".import-" is eight characters long, so the rest is the id. Parsing it and printing it back
    // must give the same text, which shows that the name is in canonical form.
    const auto id = UUID::parse(name.substr(8));
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(id->uuidString(), name.substr(8));
    EXPECT_EQ(namesIn(root), std::vector<std::string>{name});

    const auto importFolder = root / name;
    EXPECT_EQ(permissionsOf(importFolder), 0700u);
    EXPECT_EQ(readFile(importFolder / ".auren-import"), marker);
    EXPECT_EQ(fs::file_size(importFolder / ".auren-import"), 39u);
    EXPECT_EQ(permissionsOf(importFolder / ".auren-import"), 0600u);
    EXPECT_EQ(permissionsOf(importFolder / ".import.lock"), 0600u);
    EXPECT_EQ(namesIn(importFolder), (std::vector<std::string>{".auren-import", ".import.lock"}));
    EXPECT_TRUE(staging->holdsLock());
    EXPECT_FALSE(lockIsFree(importFolder / ".import.lock"));

    // A lease belongs to a session, so asking for one before createSession has to fail.
    EXPECT_EQ(errorOf([&] { staging->acquireLease(); }),
              AurenError::invalidInput("The import has no session to lock yet."));
}

TEST(ImportStaging, SweepRemovesOnlyMarkedUnlockedImportsOlderThanAnHour) {
    constexpr std::int64_t changed = 1'800'000'000;
    struct Case {
        const char* what;
        LeftImport left;
        std::int64_t age;
        bool removed;
    };
    // The age limit is strict: 3601 seconds is removed, exactly 3600 is not. The cases with a
    // wrong or missing marker are a day old, so it is the marker and not the age that spares them.
    const Case cases[] = {
        {"no lock file, an hour and a second", {marker, false}, 3601, true},
        {"unlocked lock file, a day", {marker, true}, 86400, true},
        {"no lock file, exactly an hour", {marker, false}, 3600, false},
        {"unlocked, just made", {marker, true}, 0, false},
        {"no marker", {std::nullopt, false}, 86400, false},
        {"38-byte marker", {marker.substr(0, 38), false}, 86400, false},
        {"40-byte marker", {marker + "\n", false}, 86400, false},
        {"one byte different", {"{\"auren\":\"import-staging\",\"version\":2}\n", false}, 86400, false},
        {"marker folder", {std::nullopt, false}, 86400, false},
    };
    for (const auto& c : cases) {
        TemporaryFolder folder;
        const auto root = folder / "Sessions";
        fs::create_directory(root);
        const auto left = root / importFolderName();
        makeLeftImport(left, c.left);
        // This case is built without marker bytes so that a directory can take the marker's name.
        // It has to exist before the time is set below, or it would make the import look new.
        if (std::string(c.what) == "marker folder") fs::create_directory(left / ".auren-import");
        setChanged(left, changed);
        LogCapture log;
        // The current time is passed in, so an age is simply `changed` plus the case's seconds and
        // nothing has to wait.
        ImportStaging::sweep(root, secondsAfterEpoch(changed + c.age), ImportStagingCalls{.env = testsupport::testEnv()});
        EXPECT_EQ(entryExists(left), !c.removed) << c.what;
        // The log line must appear exactly when a folder was removed.
        EXPECT_EQ(log.contains(removedLine), c.removed) << c.what;
        if (!c.removed) {
            EXPECT_EQ(readFile(left / "E621E1F8-C36C-495A-93FC-0C247A3E6E5F.auren" / "manifest.json"), "{}") << c.what;
        }
    }
}

TEST(ImportStaging, SweepNeverTouchesLiveImportsStrangeNamesOrLinks) {
    constexpr std::int64_t changed = 1'800'000'000;
    // Thirty days is far beyond the one-hour limit, so each entry below survives for its own
    // reason and not for its age.
    const Date muchLater = secondsAfterEpoch(changed + 30 * 86400);
    TemporaryFolder folder;
    const auto root = folder / "Sessions";
    fs::create_directory(root);

    // Held by another process, however old.
    const auto locked = root / importFolderName();
    makeLeftImport(locked, {});
    // The lock is held by a separate process, as with a real import running elsewhere. The marker
    // and the age would otherwise allow the removal.
    const LockHolderProcess holder(locked / ".import.lock");
    setChanged(locked, changed);
    // Names that are not the canonical upper-case form.
    const std::string id = newUUIDString();
    std::string lower = id;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF.
    for (auto& character : lower) character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    const fs::path strange[] = {root / (".import-" + lower), root / (".import-" + id + "x"), root / ".import-",
                                root / ("import-" + id)};
    for (const auto& path : strange) {
        makeLeftImport(path, {marker, false});
        setChanged(path, changed);
    }
    // A link under a good name to a good-looking import elsewhere.
    const auto elsewhere = folder / "elsewhere";
    // The target carries a valid marker and is old enough, so only its being reached through a
    // link protects it. Both the link and the target must remain.
    makeLeftImport(elsewhere, {marker, false});
    setChanged(elsewhere, changed);
    const auto link = root / importFolderName();
    fs::create_directory_symlink(elsewhere, link);

    LogCapture log;
    ImportStaging::sweep(root, muchLater, ImportStagingCalls{.env = testsupport::testEnv()});
    EXPECT_TRUE(entryExists(locked / ".auren-import"));
    for (const auto& path : strange) EXPECT_TRUE(entryExists(path / ".auren-import")) << path;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(entryExists(elsewhere / ".auren-import"));
    EXPECT_FALSE(log.contains(removedLine));
}

TEST(ImportStaging, ANewImportNeverSweepsOneThatIsStillRunning) {
    TemporaryFolder folder;
    const auto root = folder / "Sessions";
    const auto running = stageSession(root);
    // Makes the running import look years old, so that the lock it holds is the only thing keeping
    // it from being swept when the second import is created.
    setChanged(root / running.staging->name(), 1'000'000'000);
    const auto second = ImportStaging::create(root, ImportStagingCalls{.env = testsupport::testEnv()});
    EXPECT_TRUE(entryExists(root / running.staging->name() / running.session / "manifest.json"));
    // The first import can still publish after the second was created, and the second's discard
    // removes only its own folder.
    EXPECT_EQ(running.staging->publish(running.session), root / running.session);
    EXPECT_EQ(second->discard(), std::nullopt);
    EXPECT_EQ(namesIn(root), std::vector<std::string>{running.session});
}

TEST(ImportStaging, PublishMovesTheWholeSessionInAndReleasesEverything) {
    // Runs once with the exclusive rename and once with it refused. EINVAL is what renameat2
    // reports when the file system does not support the flag, and publishing must then reach the
    // same result another way.
    for (const bool noExclusiveRename : {false, true}) {
        TemporaryFolder folder;
        const auto root = folder / "Sessions";
        ImportStagingCalls calls{.env = testsupport::testEnv()};
        if (noExclusiveRename) {
            calls.renameNoReplace = [](int, const char*, int, const char*) {
                errno = EINVAL;
                return -1;
            };
        }
        auto staged = stageSession(root, calls);
        const auto importFolder = root / staged.staging->name();
        // Taken before the move, so that the check on the published folder can show it survives
        // the change of path.
        const auto lease = staged.staging->acquireLease();

        EXPECT_EQ(staged.staging->publish(staged.session), root / staged.session) << noExclusiveRename;
        EXPECT_TRUE(staged.staging->published());
        EXPECT_FALSE(entryExists(importFolder));
        EXPECT_FALSE(staged.staging->holdsLock());
        EXPECT_EQ(namesIn(root), std::vector<std::string>{staged.session});
        EXPECT_TRUE(entryExists(root / staged.session / "manifest.json"));
        // The lease taken in the import folder holds on the published folder.
        EXPECT_EQ(errorOf([&] { SessionArchive::acquireProcessingLease(root / staged.session, {},
                                                                       testsupport::testEnv()); }),
                  AurenError::unavailable("Another Murmel process is processing this session."));
        lease->release();

        // After publication there is nothing left to throw away, so discard reports nothing and
        // must not touch the session that landed.
        EXPECT_EQ(staged.staging->discard(), std::nullopt);
        EXPECT_TRUE(entryExists(root / staged.session / "manifest.json"));
    }
}

TEST(ImportStaging, PublishNeverReplacesAnEntryInTheRoot) {
    // An empty folder is what a plain rename would silently replace.
    const std::pair<bool, bool> cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    for (const auto& [noExclusiveRename, emptyFolder] : cases) {
        TemporaryFolder folder;
        const auto root = folder / "Sessions";
        ImportStagingCalls calls{.env = testsupport::testEnv()};
        if (noExclusiveRename) {
            calls.renameNoReplace = [](int, const char*, int, const char*) {
                // A second error for a missing feature, next to the EINVAL used above; this one
                // must lead to the fallback as well.
                errno = EOPNOTSUPP;
                return -1;
            };
        }
        auto staged = stageSession(root, calls);
        // Takes the session's name in the root only after staging, so the clash first shows at
        // publication.
        fs::create_directory(root / staged.session);
        if (!emptyFolder) writeFile(root / staged.session / "keep.txt", "theirs");
        const std::vector<std::string> theirs = emptyFolder ? std::vector<std::string>{}
                                                            : std::vector<std::string>{"keep.txt"};

        // Both ways of moving must give the same error, so the fallback has to notice the existing
        // entry as the exclusive rename does.
        EXPECT_EQ(errorOf([&] { staged.staging->publish(staged.session); }),
                  AurenError::io("Cannot move the imported session into the sessions folder: File exists."))
            << noExclusiveRename << emptyFolder;
        EXPECT_FALSE(staged.staging->published());
        EXPECT_EQ(namesIn(root), (std::vector<std::string>{staged.staging->name(), staged.session}));
        EXPECT_EQ(namesIn(root / staged.session), theirs);
        // A refused publication leaves the staged session whole inside the import folder. The
        // discard that follows removes that copy and leaves the other owner's folder as it was.
        EXPECT_TRUE(entryExists(root / staged.staging->name() / staged.session / "manifest.json"));

        EXPECT_EQ(staged.staging->discard(), std::nullopt);
        EXPECT_EQ(namesIn(root), std::vector<std::string>{staged.session});
        EXPECT_EQ(namesIn(root / staged.session), theirs);
    }
}

TEST(ImportStaging, ASessionMovedOutOfTheImportFolderIsNeitherPublishedNorRemoved) {
    TemporaryFolder folder;
    const auto root = folder / "Sessions";
    auto staged = stageSession(root);
    const auto away = folder / "away.auren";
    // Takes the session out from under the staging, so the name that publish is given leads to
    // nothing at first.
    fs::rename(root / staged.staging->name() / staged.session, away);

    EXPECT_EQ(errorOf([&] { staged.staging->publish(staged.session); }),
              AurenError::io("The imported session was moved or replaced in its import folder, so it was not "
                             "published."));
    EXPECT_EQ(namesIn(root), std::vector<std::string>{staged.staging->name()});
    // Even under the name it was given, an impostor is not published.
    fs::create_directory(root / staged.staging->name() / staged.session);
    EXPECT_EQ(errorOf([&] { staged.staging->publish(staged.session); }),
              AurenError::io("The imported session was moved or replaced in its import folder, so it was not "
                             "published."));
    // A name that was never staged gets the same refusal.
    EXPECT_EQ(errorOf([&] { staged.staging->publish("other.auren"); }),
              AurenError::io("The imported session was moved or replaced in its import folder, so it was not "
                             "published."));

    // The note names the folder's new path, so the staging can still find its session after the
    // move. It leaves the session there, yet still removes the import folder with the impostor and
    // lets go of the lock.
    EXPECT_EQ(staged.staging->discard(),
              "Its session folder was moved out of the import folder while it was being imported, to " +
                  away.string() + ", and was left there; it is not a finished session, so delete it.");
    EXPECT_TRUE(namesIn(root).empty());
    EXPECT_TRUE(entryExists(away / "manifest.json"));
    EXPECT_FALSE(staged.staging->holdsLock());
}

TEST(ImportStaging, ARootRenamedDuringTheImportKeepsTheSessionAndSaysWhere) {
    TemporaryFolder folder;
    const auto root = folder / "Sessions";
    auto staged = stageSession(root);
    const auto moved = folder / "Sessions-moved";
    // The sessions folder keeps its identity under the new name, and a new path is all that
    // changes. The move into it therefore succeeds, and what publish reports is that the expected
    // path no longer leads there.
    fs::rename(root, moved);

    EXPECT_EQ(errorOf([&] { staged.staging->publish(staged.session); }),
              AurenError::io("The session was imported as " + staged.session + ", but the sessions folder " +
                             root.string() +
                             " was moved or replaced during the import, so the session is not in it. It is now in " +
                             (moved / staged.session).string() + "."));
    // publish has thrown although the session landed. A caller must therefore ask published()
    // before treating an error as a failed import, and the discard below must leave the session
    // alone.
    EXPECT_TRUE(staged.staging->published());
    EXPECT_EQ(namesIn(moved), std::vector<std::string>{staged.session});
    EXPECT_EQ(staged.staging->discard(), std::nullopt);
    EXPECT_TRUE(entryExists(moved / staged.session / "manifest.json"));
}

// Covers a staging without a session, one with a finished session, and a second discard of the
// same staging, which has to be harmless. A file that was already in the root has to survive them
// all.
TEST(ImportStaging, DiscardRemovesEverythingItMadeAndFreesTheLock) {
    TemporaryFolder folder;
    const auto root = folder / "Sessions";
    fs::create_directory(root);
    writeFile(root / "notes.txt", "mine");
    {
        // Before any session was made.
        const auto staging = ImportStaging::create(root, ImportStagingCalls{.env = testsupport::testEnv()});
        EXPECT_EQ(staging->discard(), std::nullopt);
        EXPECT_FALSE(staging->holdsLock());
    }
    auto staged = stageSession(root);
    const auto lock = root / staged.staging->name() / ".import.lock";
    EXPECT_EQ(staged.staging->discard(), std::nullopt);
    EXPECT_EQ(namesIn(root), std::vector<std::string>{"notes.txt"});
    EXPECT_EQ(staged.staging->discard(), std::nullopt);
    EXPECT_FALSE(entryExists(lock));
}

TEST(ImportStaging, AFailedCreateLeavesNoImportFolderBehind) {
    struct Case {
        const char* what;
        ImportStagingCalls calls{.env = testsupport::testEnv()};
        std::string message;
    };
    // Takes any arguments, so one helper can stand in for calls with different signatures, such as
    // the lock with two arguments and the sync with one.
    const auto failing = [](int error) {
        return [error](auto&&...) {
            errno = error;
            return -1;
        };
    };
    Case cases[] = {
        {"folder", {.env = testsupport::testEnv()}, "Cannot create the import folder: Permission denied."},
        {"lock", {.env = testsupport::testEnv()}, "Cannot lock the import folder: Resource temporarily unavailable."},
        {"short marker", {.env = testsupport::testEnv()}, "Cannot lock the import folder: Input/output error."},
        {"marker write", {.env = testsupport::testEnv()}, "Cannot lock the import folder: No space left on device."},
        {"marker sync", {.env = testsupport::testEnv()}, "Cannot lock the import folder: Input/output error."},
    };
    // The root is made through AT_FDCWD and must succeed, so that call goes to the real mkdirat.
    // Only the import folder, made relative to an open folder, is refused.
    cases[0].calls.makeFolder = [](int folder, const char* name, mode_t mode) {
        if (folder == AT_FDCWD) return ::mkdirat(folder, name, mode);
        errno = EACCES;
        return -1;
    };
    cases[1].calls.lock = failing(EWOULDBLOCK);
    // Reports 10 of the 39 marker bytes as written without setting an error. The short count alone
    // has to fail the creation, as an input/output error.
    cases[2].calls.write = [](int, const void*, std::size_t) -> ssize_t { return 10; };
    cases[3].calls.write = [](int, const void*, std::size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    };
    cases[4].calls.sync = failing(EIO);
    for (const auto& c : cases) {
        TemporaryFolder folder;
        const auto root = folder / "Sessions";
        EXPECT_EQ(errorOf([&] { ImportStaging::create(root, c.calls); }), AurenError::io(c.message)) << c.what;
        // The root itself was made and stays; the half-made import folder must be gone, whichever
        // step failed.
        EXPECT_TRUE(namesIn(root).empty()) << c.what;
    }
}

TEST(ImportStaging, AFolderSwappedInJustBeforeTheMoveIsPutBackAndNotPublished) {
    TemporaryFolder folder;
    const auto root = folder / "Sessions";
    const auto away = folder / "away.auren";
    // Captured by reference in the call below and filled in after staging, because the import
    // folder's name is not known earlier. The call must therefore first run during publish.
    fs::path stagedSession;  // the session folder in the import folder, once staged
    ImportStagingCalls calls{.env = testsupport::testEnv()};
    calls.renameNoReplace = [&](int from, const char* name, int to, const char* target) {
        // Only the first call swaps in the impostor, just before the real rename moves it. Once
        // `away` exists, later calls pass straight through, which lets publish move the impostor
        // back.
        if (!entryExists(away)) {
            fs::rename(stagedSession, away);
            fs::create_directory(stagedSession);
            writeFile(stagedSession / "impostor.txt", "");
        }
        return ::renameat2(from, name, to, target, RENAME_NOREPLACE);
    };
    auto staged = stageSession(root, calls);
    const auto importFolder = root / staged.staging->name();
    stagedSession = importFolder / staged.session;
    EXPECT_EQ(errorOf([&] { staged.staging->publish(staged.session); }),
              AurenError::io("The imported session was replaced in its import folder just before it was "
                             "published, so it was not published."));
    EXPECT_FALSE(staged.staging->published());
    EXPECT_EQ(namesIn(root), std::vector<std::string>{staged.staging->name()});
    // The impostor is back in the import folder and the root shows no published session. The later
    // discard removes it with the import folder, while the real session stays where it was moved
    // to.
    EXPECT_TRUE(entryExists(importFolder / staged.session / "impostor.txt"));
    EXPECT_TRUE(staged.staging->discard().has_value());
    EXPECT_TRUE(namesIn(root).empty());
    EXPECT_TRUE(entryExists(away / "manifest.json"));
}

// --- Faults at every step ---

// What an import does with its staging: the session made, its transcript
// saved, its lease taken, finished and published; on a failure before the
// publication it is marked failed and discarded.
void importInto(const fs::path& root, const ImportStagingCalls& calls = {.env = testsupport::testEnv()}) {
    const auto staging = ImportStaging::create(root, calls);
    std::shared_ptr<SessionArchive> archive;
    try {
        archive = staging->createSession("Imported call", "en-US", SpeechBackend::speech);
    } catch (...) {
        // No archive exists yet, so there is nothing to mark as failed; the staging is thrown away
        // and the error passed on.
        staging->discard();
        throw;
    }
    try {
        Transcript transcript;
        transcript.id = "R1";
        transcript.locale = "en-US";
        transcript.segments.push_back(TranscriptSegment{});
        transcript.segments.back().id = "s1";
        transcript.segments.back().text = "hello";
        archive->saveTranscript(transcript, false);
        // The handle is local to the try block, so it is destroyed before the handler below runs.
        const auto lease = staging->acquireLease();
        archive->finish("complete", false);
        staging->publish(archive->directory().filename().string());
    } catch (...) {
        // An error can also arrive after the session has landed, as when the root was renamed.
        // Marking it failed then would spoil a finished session.
        if (!staging->published()) {
            try {
                archive->finish("failed", false);
            } catch (...) {  // thrown away below
            }
        }
        // Runs in either case, since a discard after publication removes nothing. The rethrow that
        // follows passes on the first error and not one from marking the session as failed.
        staging->discard();
        throw;
    }
}

// The sessions a listing shows (no dot folder): each one's status and words.
std::string listedSessions(const fs::path& sessions) {
    // A whole import reads "Imported call complete R1; ". A session without a current transcript
    // shows "-" in place of the id, so it cannot pass for a complete one.
    std::string view;
    for (const auto& name : namesIn(sessions)) {
        if (name.starts_with(".")) continue;
        const auto manifest = SessionArchive::readManifest(sessions / name, testsupport::testEnv());
        const auto current = SessionArchive::currentTranscriptID(sessions / name, testsupport::testEnv());
        view += manifest.name + " " + manifest.status + " " + current.value_or("-") + "; ";
    }
    return view.empty() ? "no session" : view;
}

// The staging's own calls, each asking `fail` first and telling the sweep
// what it changed and flushed; a name that holds an id is shown without it.
ImportStagingCalls stagingCallsFailingWith(const std::function<int(const std::string&)>& fail,
                                           const SystemEnv& env) {
    // The lambdas capture by copy, and copying the reference would copy the environment itself.
    // The pointer makes them report to the sweep's own environment, which must outlive the
    // returned calls.
    const SystemEnv* const sweep = &env;
    // The ids differ from run to run, so they are cut from the names and the same step has the
    // same name each time: publishing a session is always "rename *.auren".
    const auto shown = [](const char* name) {
        const std::string value = fs::path(name).filename().string();
        if (value.starts_with(".import-")) return std::string(".import-*");
        if (value.ends_with(".auren")) return std::string("*.auren");
        return value;
    };
    // Zero from `fail` lets the call go ahead. Any other value becomes errno and the real call is
    // not made.
    const auto failed = [fail](const std::string& call) {
        const int error = fail(call);
        if (error != 0) errno = error;
        return error != 0;
    };
    // A call that changed `name` in `folder` (0) is told to the sweep.
    const auto changed = [sweep](int result, int folder, const char* name) {
        // The test is for zero or more because openat returns a descriptor where the other calls
        // return 0. A call that failed changed nothing and is not reported.
        if (result >= 0) FaultSweep::changed(folder, name, *sweep);
        return result;
    };
    ImportStagingCalls calls{.env = testsupport::testEnv()};
    calls.renameNoReplace = [=](int from, const char* name, int to, const char* target) {
        if (failed("rename " + shown(target))) return -1;
        const int result = changed(::renameat2(from, name, to, target, RENAME_NOREPLACE), to, target);
        // A rename alters two places, so after a success the vanished source name is reported as
        // well as the new target. The value passed on is still 0.
        return result == 0 ? changed(0, from, name) : result;
    };
    calls.renameAt = [=](int from, const char* name, int to, const char* target) {
        if (failed("rename " + shown(target))) return -1;
        const int result = changed(::renameat(from, name, to, target), to, target);
        return result == 0 ? changed(0, from, name) : result;
    };
    calls.makeFolder = [=](int folder, const char* name, mode_t mode) {
        return failed("mkdir " + shown(name)) ? -1 : changed(::mkdirat(folder, name, mode), folder, name);
    };
    calls.unlinkAt = [=](int folder, const char* name, int flags) {
        return failed("unlink " + shown(name)) ? -1 : changed(::unlinkat(folder, name, flags), folder, name);
    };
    calls.createFile = [=](int folder, const char* name, int flags, mode_t mode) {
        return failed("create " + shown(name)) ? -1 : changed(::openat(folder, name, flags, mode), folder, name);
    };
    calls.write = [=](int fd, const void* bytes, std::size_t count) -> ssize_t {
        return failed("write") ? -1 : ::write(fd, bytes, count);
    };
    calls.sync = [=](int fd) {
        if (failed("fsync")) return -1;
        const int result = ::fsync(fd);
        // Reported only after fsync succeeded, so a failed flush is never counted as data that
        // reached the disk.
        if (result == 0) FaultSweep::flushed(fd, *sweep);
        return result;
    };
    calls.lock = [=](int fd, int operation) { return failed("flock") ? -1 : ::flock(fd, operation); };
    return calls;
}

// A fault at any step of an import's staging, its own calls included,
// leaves no session listed or the whole one, never a half-made one; a
// second import lands it.
TEST(ImportStagingFaultSweep, AFaultAtAnyStepListsNoSessionOrTheWholeOne) {
    // The calls the swept imports go through: the host's, or the sweep's
    // failing ones while it binds them, told to the sweep of the
    // environment it hands the run, whose file layer the import uses too.
    const auto failing = std::make_shared<std::function<int(const std::string&)>>();
    const auto counts = FaultSweep::run({
        .name = "import staging",
        .prepare = [](const fs::path& root) { fs::create_directory(root / "Sessions"); },
        .operate =
            [failing](const fs::path& root, const SystemEnv& env) {
                ImportStagingCalls calls = *failing ? stagingCallsFailingWith(*failing, env) : ImportStagingCalls{.env = testsupport::testEnv()};
                // Set in both cases, so that even the host's calls go with the environment the
                // sweep handed to this run.
                calls.env = env;
                importInto(root / "Sessions", calls);
            },
        .state = [](const fs::path& root) { return listedSessions(root / "Sessions"); },
        .repeat =
            [](const fs::path& root, const SystemEnv& env) {
                ImportStagingCalls calls{.env = testsupport::testEnv()};
                calls.env = env;
                // Imports again only when nothing was listed. A second import on top of a whole
                // session would add another one and change the expected view.
                if (listedSessions(root / "Sessions") == "no session") importInto(root / "Sessions", calls);
            },
        .ownCalls =
            [failing](const std::function<int(const std::string&)>& fail) {
                *failing = fail;
                // A shared pointer built with a deleter runs it even though the pointer is null.
                // Dropping the last copy therefore clears the failing function and the next run is
                // back on the host's calls.
                return std::shared_ptr<void>(nullptr, [failing](void*) { *failing = nullptr; });
            },
    });
    // The lower bounds keep the sweep from passing without having injected anything.
    EXPECT_GE(counts.errors, 5);
    EXPECT_GE(counts.failedCalls, 10);
    EXPECT_GE(counts.powerLossPoints, 3);
}

}  // namespace ImportStagingTests
}  // namespace auren

/*
 * Takes, probes and releases the lock files inside a session folder, and checks what callers see
 * when a lock is free, busy, failing or refused. A lock is taken relative to an open folder
 * descriptor and owned by the returned descriptor; the probe works from the path instead. Several
 * tests replace the lock step or the effective user in a SystemEnv, which lets them count calls,
 * inject errors and act in the middle of an operation. Two open files conflict under flock even in
 * one process, so a single test can play both holder and rival.
 */
#include <gtest/gtest.h>

#include <sys/file.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionLockFile.hpp"
#include "Support/LockContention.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SessionLockFileTests {

using namespace auren::testsupport;
using namespace std::chrono_literals;

// A folder that passes the session-folder test: it holds a manifest.json.
fs::path makeSession(const TemporaryFolder& folder, const std::string& name = "S.auren") {
    const auto session = folder / name;
    fs::create_directory(session);
    writeFile(session / "manifest.json", "{}");
    return session;
}

// Returns a raw descriptor, or -1 on failure, that the caller must own; the tests wrap it in
// UniqueFD at once. O_CLOEXEC keeps it out of programs started with exec.
int openFolder(const fs::path& path) { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

TEST(SessionLockFile, ZeroTimeoutOnABusyLockTriesOnceAndALongerOneWaitsThroughTheLockStep) {
    TemporaryFolder folder;
    const auto session = makeSession(folder);
    const UniqueFD dir(openFolder(session));
    auto held = SessionLockFile::acquire(".writer.lock", dir.get(), 0s, testsupport::testEnv());
    ASSERT_TRUE(held);

    const LockContention once;
    EXPECT_FALSE(SessionLockFile::acquire(".writer.lock", dir.get(), 0s, once.env()));
    EXPECT_EQ(once.attempts(), 1);
    EXPECT_EQ(once.contentions(), 1);
    const LockContention polled;
    EXPECT_FALSE(SessionLockFile::acquire(".writer.lock", dir.get(), 60ms, polled.env()));
    // How many tries fit into 60 ms depends on timing, so only a lower bound is checked. The
    // contention is expected once, however many tries were made.
    EXPECT_GE(polled.attempts(), 1);
    EXPECT_EQ(polled.contentions(), 1);
}

TEST(SessionLockFile, ALockStepThatFailsIsRetriedOnlyWhenInterrupted) {
    TemporaryFolder folder;
    const auto session = makeSession(folder);
    const UniqueFD dir(openFolder(session));
    struct Case {
        int error;  // what the first lock step answers
        std::optional<AurenError> acquired;  // the acquisition's error; none: it locks
        std::optional<AurenError> probed;    // the probe's error; none: not held
    };
    const std::vector<Case> cases{
        {EINTR, std::nullopt, std::nullopt},
        {ENOLCK, AurenError::io("Cannot lock the session: " + systemReason(ENOLCK) + "."),
         AurenError::io("Cannot inspect the session lock: " + systemReason(ENOLCK) + ".")},
    };
    for (const Case& c : cases) {
        int steps = 0;
        SystemEnv env;
        // Fails the first call with the case's error and passes later ones to the system. For
        // EINTR the acquisition needs two steps, the interrupted one and the retry; for ENOLCK it
        // stops after one.
        env.files.lock = [&](int fd, int operation) {
            if (steps++ == 0) {
                errno = c.error;
                return -1;
            }
            return FileSteps::systemLock(fd, operation);
        };
        std::optional<UniqueFD> lock;
        EXPECT_EQ(errorOf([&] { lock = SessionLockFile::acquire(".writer.lock", dir.get(), 0s, env); }), c.acquired)
            << c.error;
        EXPECT_EQ(lock.has_value(), !c.acquired) << c.error;
        EXPECT_EQ(steps, c.acquired ? 1 : 2) << c.error;
        // Released through the plain environment, so the step counter is not touched. The lock
        // must be free before the probe below, which expects to find no holder.
        if (lock) SessionLockFile::unlockAndClose(std::move(*lock), testsupport::testEnv());

        // Resetting the counter makes the hook fail the probe's first step too.
        steps = 0;
        // Starts as true, so a false below can only have come from the probe.
        bool held = true;
        EXPECT_EQ(errorOf([&] { held = SessionLockFile::isHeld(".writer.lock", session, env); }), c.probed)
            << c.error;
        if (!c.probed) EXPECT_FALSE(held) << c.error;
        // The lock was let go after every case: the next one finds it free.
        EXPECT_TRUE(SessionLockFile::acquire(".writer.lock", dir.get(), 0s, testsupport::testEnv())) << c.error;
    }
}

TEST(SessionLockFile, UnlockingGoesThroughTheLockStepAndAFailedOneStillEndsTheLockWithTheClose) {
    TemporaryFolder folder;
    const auto session = makeSession(folder);
    const UniqueFD dir(openFolder(session));
    // Zero stands for an unlock that works. With EIO the hook answers without reaching the system,
    // so the lock is really still held and only closing the descriptor can end it.
    for (const int error : {0, EIO}) {
        std::vector<int> operations;
        SystemEnv env;
        env.files.lock = [&](int fd, int operation) {
            operations.push_back(operation);
            if (operation == LOCK_UN && error != 0) {
                errno = error;
                return -1;
            }
            return FileSteps::systemLock(fd, operation);
        };
        auto lock = SessionLockFile::acquire(".writer.lock", dir.get(), 0s, env);
        ASSERT_TRUE(lock) << error;
        // The probe from another open file finds it held and takes nothing.
        EXPECT_TRUE(SessionLockFile::isHeld(".writer.lock", session, env)) << error;
        SessionLockFile::unlockAndClose(std::move(*lock), env);
        // The busy probe adds its shared attempt but no LOCK_UN, since it obtained nothing to give
        // back. The final LOCK_UN is the holder's.
        EXPECT_EQ(operations, (std::vector<int>{LOCK_EX | LOCK_NB, LOCK_SH | LOCK_NB, LOCK_UN})) << error;
        EXPECT_FALSE(SessionLockFile::isHeld(".writer.lock", session, testsupport::testEnv())) << error;

        // A probe that finds the lock free gives it back through the same step.
        operations.clear();
        EXPECT_FALSE(SessionLockFile::isHeld(".writer.lock", session, env)) << error;
        EXPECT_EQ(operations, (std::vector<int>{LOCK_SH | LOCK_NB, LOCK_UN})) << error;
        EXPECT_TRUE(SessionLockFile::acquire(".writer.lock", dir.get(), 0s, testsupport::testEnv())) << error;
    }
}

TEST(SessionLockFile, ALockReleasedWhileWaitingIsTaken) {
    TemporaryFolder folder;
    const auto session = makeSession(folder);
    const UniqueFD dir(openFolder(session));
    auto held = SessionLockFile::acquire(".speakers.lock", dir.get(), 0s, testsupport::testEnv());
    ASSERT_TRUE(held);
    const LockContention contention;
    std::thread releaser([&] {
        std::this_thread::sleep_for(50ms);
        SessionLockFile::unlockAndClose(std::move(*held), testsupport::testEnv());
    });
    // The 30 s are only a ceiling: the wait should end shortly after the release at about 50 ms.
    auto taken = SessionLockFile::acquire(".speakers.lock", dir.get(), 30s, contention.env());
    releaser.join();
    EXPECT_TRUE(taken);
    EXPECT_EQ(contention.contentions(), 1);
}

TEST(SessionLockFile, LockFilesAreCreatedPrivateAndNeverFollowALink) {
    TemporaryFolder folder;
    const auto session = makeSession(folder);
    const UniqueFD dir(openFolder(session));
    {
        // With an empty umask the mode on disk is the one asked for. Under a umask of 077, a
        // request for 0666 would also end up as 0600 and hide the difference.
        UmaskScope mask(0);
        auto lock = SessionLockFile::acquire(".processing.lock", dir.get(), 0s, testsupport::testEnv());
        ASSERT_TRUE(lock);
    }
    EXPECT_EQ(permissionsOf(session / ".processing.lock"), 0600u);

    // The target does not exist, so an open that followed the link while creating would make
    // `elsewhere`; its absence is checked below.
    fs::create_symlink(folder / "elsewhere", session / ".speakers.lock");
    const auto linked = errorOf([&] { SessionLockFile::acquire(".speakers.lock", dir.get(), 0s,
                                                               testsupport::testEnv()); });
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->kind(), AurenError::Kind::io);
    EXPECT_TRUE(linked->message().starts_with("Cannot open the session lock: ")) << linked->message();
    EXPECT_FALSE(entryExists(folder / "elsewhere"));

    // A FIFO is not a link, so refusing links alone would not stop it; the file type has to be
    // checked as well.
    ASSERT_EQ(::mkfifo((session / ".writer.lock").c_str(), 0600), 0);
    const auto notFile = errorOf([&] { SessionLockFile::acquire(".writer.lock", dir.get(), 0s,
                                                                testsupport::testEnv()); });
    EXPECT_EQ(notFile, AurenError::invalidInput("The session lock .writer.lock is not a regular file."));
}

TEST(SessionLockFile, SessionFolderTest) {
    TemporaryFolder folder;
    const auto good = makeSession(folder);
    EXPECT_NO_THROW(SessionLockFile::requireSession(good, testsupport::testEnv()));

    // Three folders that exist but lack a regular manifest.json: none at all, a link to a good
    // one, and a folder of that name. The link points at a manifest that passes in its own folder,
    // so it is refused for being a link.
    const auto bare = folder / "Bare.auren";
    fs::create_directory(bare);
    const auto linkedManifest = folder / "Linked.auren";
    fs::create_directory(linkedManifest);
    fs::create_symlink(good / "manifest.json", linkedManifest / "manifest.json");
    const auto folderManifest = folder / "Folder.auren";
    fs::create_directories(folderManifest / "manifest.json");
    for (const auto& path : {bare, linkedManifest, folderManifest}) {
        EXPECT_EQ(errorOf([&] { SessionLockFile::requireSession(path, testsupport::testEnv()); }),
                  AurenError::invalidInput(path.filename().string() + " is not a Murmel session folder."));
    }

    const auto missing = AurenError::invalidInput("The session folder is missing or is not a regular folder.");
    // The alias leads to a good session and is still refused, with the same error as a plain file,
    // a missing path and an empty path.
    fs::create_directory_symlink(good, folder / "Alias.auren");
    writeFile(folder / "File.auren", "x");
    for (const auto& path : {folder / "Alias.auren", folder / "File.auren", folder / "Gone.auren", fs::path()}) {
        EXPECT_EQ(errorOf([&] { SessionLockFile::requireSession(path, testsupport::testEnv()); }), missing) << path;
    }
}

TEST(SessionLockFile, IsHeldProbesWithoutCreatingAnything) {
    TemporaryFolder folder;
    const auto session = makeSession(folder);
    EXPECT_FALSE(SessionLockFile::isHeld(".processing.lock", session, testsupport::testEnv()));
    EXPECT_FALSE(entryExists(session / ".processing.lock"));

    const UniqueFD dir(openFolder(session));
    auto lock = SessionLockFile::acquire(".processing.lock", dir.get(), 0s, testsupport::testEnv());
    ASSERT_TRUE(lock);
    EXPECT_TRUE(SessionLockFile::isHeld(".processing.lock", session, testsupport::testEnv()));
    EXPECT_TRUE(SessionArchive::isProcessing(session, testsupport::testEnv()));
    SessionLockFile::unlockAndClose(std::move(*lock), testsupport::testEnv());
    EXPECT_FALSE(SessionLockFile::isHeld(".processing.lock", session, testsupport::testEnv()));
    // The probe let go again: the lock can be taken at once.
    EXPECT_TRUE(SessionLockFile::acquire(".processing.lock", dir.get(), 0s, testsupport::testEnv()));
}

// Two looks at the same folder at once (the Meetings list's first load and
// the launch's search for interrupted meetings, or the app's and the tool's)
// each probe its writer lock: neither may take the other's probe for a
// recorder, while a real holder is seen by both.
TEST(SessionLockFile, AProbeNeverMakesTheLockLookHeldToAProbeBesideItWhileAHolderStaysSeen) {
    TemporaryFolder folder;
    const auto session = makeSession(folder);
    const UniqueFD dir(openFolder(session));
    std::optional<UniqueFD> holder = SessionLockFile::acquire(".writer.lock", dir.get(), 0s, testsupport::testEnv());
    ASSERT_TRUE(holder);
    // The held pass must come first: the second one lets the holder go, and no holder takes the
    // lock again inside the loop.
    for (const bool held : {true, false}) {
        if (!held) SessionLockFile::unlockAndClose(std::move(*std::exchange(holder, std::nullopt)), testsupport::testEnv());
        // The second probe runs while the first one's lock step has just
        // answered, before it lets go.
        std::optional<bool> beside;
        SystemEnv env;
        // The system answers first, then a second probe runs before the first can act on the
        // answer. Probes use LOCK_SH, so two of them fit together and both report free; against a
        // holder's LOCK_EX both fail and report held.
        env.files.lock = [&](int fd, int operation) {
            const int result = FileSteps::systemLock(fd, operation);
            // Runs once per pass and skips the unlock, by which time the first probe is already
            // letting go. The inner probe uses another environment, so it does not re-enter this
            // hook.
            if (operation != LOCK_UN && !beside) {
                beside = SessionLockFile::isHeld(".writer.lock", session, testsupport::testEnv());
            }
            return result;
        };
        EXPECT_EQ(SessionLockFile::isHeld(".writer.lock", session, env), held);
        ASSERT_TRUE(beside) << held;
        EXPECT_EQ(*beside, held);
    }
    // Both let go: a writer takes the lock at once.
    EXPECT_TRUE(SessionLockFile::acquire(".writer.lock", dir.get(), 0s, testsupport::testEnv()));
}

TEST(SessionLockFile, SpeakerLockIsHeldForTheBodyAndReleasedWhenItThrows) {
    TemporaryFolder folder;
    const auto session = makeSession(folder);
    const auto busy = AurenError::unavailable(
        "Speaker labels are being saved by another Murmel window or command; try again.");

    const int result = SessionArchive::withSpeakerLock(session, 0s, testsupport::testEnv(), [&] {
        EXPECT_TRUE(SessionLockFile::isHeld(".speakers.lock", session, testsupport::testEnv()));
        // The lock is not re-entrant: a nested call for the same session counts as a rival, and
        // with no time to wait it fails at once.
        EXPECT_EQ(errorOf([&] { SessionArchive::withSpeakerLock(session, 0s, testsupport::testEnv(), [] {}); }), busy);
        return 7;
    });
    EXPECT_EQ(result, 7);
    EXPECT_FALSE(SessionLockFile::isHeld(".speakers.lock", session, testsupport::testEnv()));

    EXPECT_THROW(SessionArchive::withSpeakerLock(session, 0s,
                                                 testsupport::testEnv(), [] { throw std::runtime_error("body"); }),
                 std::runtime_error);
    EXPECT_FALSE(SessionLockFile::isHeld(".speakers.lock", session, testsupport::testEnv()));

    const auto bare = folder / "Bare.auren";
    fs::create_directory(bare);
    EXPECT_EQ(errorOf([&] { SessionArchive::withSpeakerLock(bare, 0s, testsupport::testEnv(), [] {}); }),
              AurenError::invalidInput("Bare.auren is not a Murmel session folder."));
}

// Every name in a folder with its owner and mode: what a refused writer must
// leave as it was.
std::map<std::string, std::string> ownedEntries(const fs::path& folder) {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        struct stat status {};
        EXPECT_EQ(::lstat(entry.path().c_str(), &status), 0) << entry.path();
        // The mode is printed in decimal: a file with mode 0600 owned by uid 1000 gives "1000
        // 384".
        found[fs::relative(entry.path(), folder).string()] =
            std::to_string(status.st_uid) + " " + std::to_string(status.st_mode & 07777);
    }
    return found;
}

// A session folder owned by a user other than the one a writer runs as (root
// on another user's meeting) is refused by every lock a writer takes there,
// before any lock file is made, so nothing in it becomes the writer's; the
// owner's own writers go ahead.
TEST(SessionLockFile, EveryWriterLockRefusesASessionFolderOfAnotherUserAndMakesNothingThere) {
    // Each `take` acquires its lock and gives it back, so the same one can run first as a stranger
    // and then as the owner.
    struct Writer {
        const char* what;
        std::function<void(const fs::path& session, const SystemEnv& env)> take;
    };
    const std::vector<Writer> writers{
        {"the writer lock",
         [](const fs::path& session, const SystemEnv& env) {
             SessionLockFile::unlockAndClose(SessionArchive::acquireLock(session, 0s, env), env);
         }},
        {"the processing lease",
         [](const fs::path& session, const SystemEnv& env) {
             SessionArchive::acquireProcessingLease(session, 0s, env)->release();
         }},
        {"the speaker lock", [](const fs::path& session,
                                const SystemEnv& env) { SessionArchive::withSpeakerLock(session, 0s, env, [] {}); }},
        {"a lock file by name",
         [](const fs::path& session, const SystemEnv& env) {
             // The folder is opened directly, without the session check, so the refusal has to
             // come from acquire itself.
             const UniqueFD dir(openFolder(session));
             SessionLockFile::unlockAndClose(*SessionLockFile::acquire(".hints.lock", dir.get(), 0s, env), env);
         }},
    };
    const auto refused = AurenError::permissionDenied(
        "This meeting belongs to another user (uid " + std::to_string(::geteuid()) +
        "); run the command as that user, so that its files stay theirs.");
    for (const Writer& writer : writers) {
        TemporaryFolder folder;
        const auto session = makeSession(folder);
        const auto before = ownedEntries(session);
        SystemEnv other;
        // Only the reported user changes. The process still owns the folder and the system would
        // let it create files, so the refusal must come from comparing owners.
        other.effectiveUser = [] { return ::geteuid() + 1; };
        EXPECT_EQ(errorOf([&] { writer.take(session, other); }), refused) << writer.what;
        EXPECT_EQ(ownedEntries(session), before) << writer.what;

        SystemEnv owner;
        owner.effectiveUser = [] { return ::geteuid(); };
        EXPECT_EQ(errorOf([&] { writer.take(session, owner); }), std::nullopt) << writer.what;
    }
}

}  // namespace SessionLockFileTests
}  // namespace auren

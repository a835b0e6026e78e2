/*
 * Captures a session folder's identity and checks that later work at the same path goes ahead only
 * if that very folder is still there. The tests build a finished session, take its identity, then
 * move or swap folders with plain file-system calls. The identity is also handed to the verified
 * speaker lock, which has to notice a swap both before it starts and while it waits. For the
 * waiting case a contention hook does the swap when the lock is found busy.
 */
#include <gtest/gtest.h>

#include "AurenCore/Session/ArchiveStatus.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionFolderIdentity.hpp"
#include "SessionRecoveryFixture.hpp"
#include "Support/LockContention.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SessionFolderIdentityTests {

using namespace auren::testsupport;
using namespace std::chrono_literals;

const auto movedOrReplaced = AurenError::invalidInput("This meeting's folder was moved or replaced; try again.");

fs::path sessionIn(const fs::path& root) {
    const auto archive = SessionArchive::create(root, {.name = "Standup",
                                                       .source = AudioSource::microphone,
                                                       .locale = "en-US",
                                                       .backend = SpeechBackend::speech,
                                                       .id = recovery::sessionID,
                                                       .env = testsupport::testEnv()});
    archive->finish(ArchiveStatus::complete, false);
    return archive->directory();
}

// Puts another folder at the session's path; the session itself moves to `aside`.
void replace(const fs::path& session, const fs::path& aside) {
    // The old folder is moved, not deleted, before the new one is made. Both then exist at once,
    // so the new folder cannot be given the old one's inode number, and the two stay distinct.
    fs::rename(session, aside);
    fs::create_directory(session);
}

// Tries once, without waiting, and gives the lock back if it got it. Acquiring creates a missing
// lock file, so a test that checks for the absence of .speakers.lock must not call this on that
// folder first.
bool speakerLockFree(const fs::path& session) {
    const UniqueFD folder = SessionLockFile::openSessionFolder(session, testsupport::testEnv());
    auto lock = SessionLockFile::acquire(".speakers.lock", folder.get(), 0ns, testsupport::testEnv());
    if (lock) SessionLockFile::unlockAndClose(std::move(*lock), testsupport::testEnv());
    // Moving the descriptor out leaves the optional engaged, so this still tells whether the lock
    // was obtained.
    return lock.has_value();
}

TEST(SessionFolderIdentity, OnlyAnotherFolderAtThePathFailsVerification) {
    TemporaryFolder root;
    const auto session = sessionIn(root / "sessions");
    const SessionFolderIdentity identity(session, testsupport::testEnv());

    // There and back: the path names the same folder object again, so the identity must still
    // match.
    fs::rename(session, root / "away");
    fs::rename(root / "away", session);
    EXPECT_NO_THROW(identity.verify(session, testsupport::testEnv()));
    EXPECT_EQ(SessionFolderIdentity(session, testsupport::testEnv()), identity);

    replace(session, root / "away");
    EXPECT_EQ(errorOf([&] { identity.verify(session, testsupport::testEnv()); }), movedOrReplaced);
    // The replacement is empty, so a plain remove is enough. With nothing at the path the answer
    // is a different error from the one for a swapped folder.
    fs::remove(session);
    EXPECT_EQ(errorOf([&] { identity.verify(session, testsupport::testEnv()); }),
              AurenError::invalidInput("The session folder is missing or is not a regular folder."));
}

TEST(SessionFolderIdentity, TheVerifiedSpeakerLockRunsTheBodyUnderTheLock) {
    TemporaryFolder root;
    const auto session = sessionIn(root.path());
    const SessionFolderIdentity identity(session, testsupport::testEnv());
    const int result = SessionArchive::withVerifiedSpeakerLockAsync(session, identity, 1s, testsupport::testEnv(), [&] {
        // The helper opens the folder afresh; flock locks belong to an open file, so the lock is
        // seen as busy even within one process.
        EXPECT_FALSE(speakerLockFree(session));
        return 5;
    });
    EXPECT_EQ(result, 5);
    EXPECT_TRUE(speakerLockFree(session));

    EXPECT_THROW(SessionArchive::withVerifiedSpeakerLockAsync(session, identity, 1s, testsupport::testEnv(),
                                                              [] { throw std::runtime_error("body"); }),
                 std::runtime_error);
    EXPECT_TRUE(speakerLockFree(session));

    // No manifest is asked for.
    fs::remove(session / "manifest.json");
    EXPECT_NO_THROW(SessionArchive::withVerifiedSpeakerLockAsync(session, identity, 1s, testsupport::testEnv(), [] {}));
}

TEST(SessionFolderIdentity, ABusyLockIsSpeakerLockBusy) {
    TemporaryFolder root;
    const auto session = sessionIn(root.path());
    const SessionFolderIdentity identity(session, testsupport::testEnv());
    const UniqueFD folder = SessionLockFile::openSessionFolder(session, testsupport::testEnv());
    auto held = SessionLockFile::acquire(".speakers.lock", folder.get(), 0ns, testsupport::testEnv());
    ASSERT_TRUE(held);
    bool ran = false;
    try {
        SessionArchive::withVerifiedSpeakerLockAsync(session, identity, 30ms,
                                                     testsupport::testEnv(), [&] { ran = true; });
        FAIL() << "no error";
    } catch (const SessionArchive::SpeakerLockBusy& busy) {
        EXPECT_STREQ(busy.what(), "This meeting is saving a change; try again in a moment.");
    }
    EXPECT_FALSE(ran);
    SessionLockFile::unlockAndClose(std::move(*held), testsupport::testEnv());
}

TEST(SessionFolderIdentity, AFolderSwappedBeforeOrWhileWaitingIsNeverLocked) {
    TemporaryFolder root;
    const auto session = sessionIn(root / "sessions");
    const SessionFolderIdentity identity(session, testsupport::testEnv());
    bool ran = false;

    // Swapped while the lock is waited for: the holder lets go and the
    // folder is replaced; the lock is then taken, and given back at once.
    {
        const UniqueFD folder = SessionLockFile::openSessionFolder(session, testsupport::testEnv());
        auto held = SessionLockFile::acquire(".speakers.lock", folder.get(), 0ns, testsupport::testEnv());
        ASSERT_TRUE(held);
        // The hook runs once the lock is found busy. It unlocks first and swaps second, so the
        // waiting call gets a lock inside the folder that is now at `away`, and has to check the
        // path again afterwards.
        const LockContention contention([&] {
            SessionLockFile::unlockAndClose(std::move(*held), testsupport::testEnv());
            replace(session, root / "away");
        });
        EXPECT_EQ(errorOf([&] {
                      SessionArchive::withVerifiedSpeakerLockAsync(session, identity, 1s, contention.env(),
                                                                   [&] { ran = true; });
                  }),
                  movedOrReplaced);
        EXPECT_EQ(contention.contentions(), 1);
    }
    EXPECT_FALSE(ran);
    // The lock file travelled with the moved folder, so that is where a lock left behind would
    // show.
    EXPECT_TRUE(speakerLockFree(root / "away"));

    // Swapped before: refused before the lock is touched.
    EXPECT_EQ(errorOf([&] {
                  SessionArchive::withVerifiedSpeakerLockAsync(session, identity, 1s, testsupport::testEnv(),
                                                               [&] { ran = true; });
              }),
              movedOrReplaced);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(entryExists(session / ".speakers.lock"));
}

}  // namespace SessionFolderIdentityTests
}  // namespace auren

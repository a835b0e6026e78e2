/*
 * Exercises the lock that guards a model's installation: taking it, probing it, waiting for it and
 * releasing it with or without deleting its file. Contention comes from a separate process, from a
 * second open of the same file, or from a scripted lock step that returns chosen errors. Pauses go
 * through an injected sleep that records them and returns at once, so the tests can count waits
 * without spending the time.
 */
#include <gtest/gtest.h>

#include <sys/file.h>

#include <cerrno>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenStorage/Models/ModelInstallLock.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace ModelInstallLockTests {

using namespace auren::testsupport;

// The first text is for a lock file that cannot be opened, the second for a lock that could not be
// taken.
const ModelInstallLock::Texts texts{"Cannot open the lock.", "Busy."};

struct Waits {
    std::vector<BootClock::duration> seen;
    // Returning true means the pause ran its course and the next try may follow. The function
    // keeps a pointer to this object, which must outlive the acquire call that uses it.
    ModelInstallLock::Sleep sleep() {
        return [this](BootClock::duration duration, std::stop_token) {
            seen.push_back(duration);
            return true;
        };
    }
};

TEST(ModelInstallLock, IsTakenAtOnceAndProbedAsHeldFromAnotherOpenFile) {
    TemporaryFolder folder;
    const fs::path file = folder / ".model.install.lock";
    // Probing must not create the lock file, as the next check shows.
    EXPECT_FALSE(ModelInstallLock::isHeld(file, testEnv()));
    EXPECT_FALSE(entryExists(file));
    Waits waits;
    {
        const auto lock = ModelInstallLock::acquire(file, texts, waits.sleep(), testEnv());
        EXPECT_EQ(permissionsOf(file), 0600u);
        // An flock belongs to the open file, not to the process, so a probe that opens the file
        // again meets the lock even from the same process.
        EXPECT_TRUE(ModelInstallLock::isHeld(file, testEnv()));
    }
    EXPECT_FALSE(ModelInstallLock::isHeld(file, testEnv()));
    // A plain release leaves the file in place; only releaseRemoving deletes it.
    EXPECT_TRUE(entryExists(file));
    EXPECT_TRUE(waits.seen.empty());
}

TEST(ModelInstallLock, ALockHeldByAnotherProcessIsTriedTwentyTimesFiftyMillisecondsApart) {
    TemporaryFolder folder;
    const fs::path file = folder / ".model.install.lock";
    const LockHolderProcess holder(file);
    EXPECT_TRUE(ModelInstallLock::isHeld(file, testEnv()));
    Waits waits;
    try {
        ModelInstallLock::acquire(file, texts, waits.sleep(), testEnv());
        FAIL() << "the lock was taken";
    } catch (const AurenError& error) {
        EXPECT_EQ(error, AurenError::unavailable("Busy."));
    }
    // Twenty tries have 19 pauses between them, as there is no wait after the last one.
    EXPECT_EQ(waits.seen, std::vector<BootClock::duration>(19, std::chrono::milliseconds(50)));
}

TEST(ModelInstallLock, ASingleTryFailsAtOnceWithoutWaiting) {
    TemporaryFolder folder;
    const fs::path file = folder / ".model.install.lock";
    const LockHolderProcess holder(file);
    Waits waits;
    try {
        // The last two arguments are an empty stop token and the number of tries.
        ModelInstallLock::acquire(file, texts, waits.sleep(), testEnv(), {}, 1);
        FAIL() << "the lock was taken";
    } catch (const AurenError& error) {
        EXPECT_EQ(error, AurenError::unavailable("Busy."));
    }
    EXPECT_TRUE(waits.seen.empty());
}

TEST(ModelInstallLock, AStopDuringTheWaitIsACancellation) {
    TemporaryFolder folder;
    const fs::path file = folder / ".model.install.lock";
    const LockHolderProcess holder(file);
    // A sleep that returns false reports that it was stopped, which must surface as a cancellation
    // and not as "Busy.".
    const auto stopped = [](BootClock::duration, std::stop_token) { return false; };
    EXPECT_THROW(ModelInstallLock::acquire(file, texts, stopped, testEnv()), CancellationError);
}

TEST(ModelInstallLock, ALinkInTheLockFilesPlaceIsNeverFollowed) {
    TemporaryFolder folder;
    const fs::path file = folder / ".model.install.lock";
    const fs::path target = folder / "elsewhere";
    writeFile(target, "");
    fs::create_symlink(target, file);
    // The link's target is locked on purpose: if the probe followed the link, it would report the
    // lock as held.
    const LockHolderProcess holder(target);
    EXPECT_FALSE(ModelInstallLock::isHeld(file, testEnv()));
    try {
        ModelInstallLock::acquire(file, texts, Waits().sleep(), testEnv());
        FAIL() << "the lock was taken";
    } catch (const AurenError& error) {
        EXPECT_EQ(error, AurenError::io("Cannot open the lock."));
    }
}

// A lock step that answers `errors` (one each) before it makes the host's
// call, and records every operation it is asked for.
struct ScriptedLock {
    std::vector<int> errors;
    std::vector<int> operations;
    std::size_t answered = 0;
    SystemEnv env;

    explicit ScriptedLock(std::vector<int> script) : errors(std::move(script)) {
        // The step captures this object, so a ScriptedLock must stay where it was built while its
        // env is in use.
        env.files.lock = [this](int fd, int operation) {
            operations.push_back(operation);
            // Unlocking never uses up a scripted error, so a lock that was taken is really
            // released.
            if (operation != LOCK_UN && answered < errors.size()) {
                errno = errors[answered++];
                return -1;
            }
            return FileSteps::systemLock(fd, operation);
        };
    }
};

TEST(ModelInstallLock, TheLockStepsAnswersDecideTheTake) {
    struct Case {
        const char* name;
        // Answers for the first tries; once they run out, the host's lock decides.
        std::vector<int> errors;
        std::optional<AurenError> error;
        std::size_t pauses;
    };
    const Case cases[] = {
        {"busy twice, then free", {EWOULDBLOCK, EWOULDBLOCK}, std::nullopt, 2},
        {"interrupted: tried again at once", {EINTR}, std::nullopt, 0},
        {"failed: busy without a wait", {ENOLCK}, AurenError::unavailable("Busy."), 0},
        {"busy for every try", std::vector<int>(3, EWOULDBLOCK), AurenError::unavailable("Busy."), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const fs::path file = folder / ".model.install.lock";
        ScriptedLock lock(c.errors);
        Waits waits;
        const auto error = errorOf([&] {
            // Three tries are allowed, so three EWOULDBLOCK answers use them up with two pauses,
            // while two leave the third try to succeed.
            const auto held = ModelInstallLock::acquire(file, texts, {waits.sleep(), {}, 3, lock.env});
            // Probes with testEnv() so that the probe's own lock calls stay out of the recorded
            // operations.
            EXPECT_TRUE(ModelInstallLock::isHeld(file, testEnv()));
        });
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(waits.seen.size(), c.pauses);
        // Taken: the last try and the release went through the lock step.
        std::vector<int> expected(c.errors.size(), LOCK_EX | LOCK_NB);
        if (!c.error) {
            expected.push_back(LOCK_EX | LOCK_NB);
            expected.push_back(LOCK_UN);
        }
        // Compared after the lambda has ended, so the release by the lock's destructor is already
        // in the list. A failed take records no LOCK_UN, since there was nothing to release.
        EXPECT_EQ(lock.operations, expected);
        EXPECT_FALSE(ModelInstallLock::isHeld(file, testEnv()));
    }
}

// A holder that deletes the lock file as it lets go, between another
// locker's opening of that file and its try: the other locker finds its file
// gone and locks the one now at the path, also when it has a single try.
TEST(ModelInstallLock, ALockFileDeletedByItsHolderIsTakenAnewAtThePath) {
    for (const int tries : {1, ModelInstallLock::attempts}) {
        SCOPED_TRACE(tries);
        TemporaryFolder folder;
        const fs::path file = folder / ".model.install.lock";
        std::optional<ModelInstallLock> first;
        first.emplace(ModelInstallLock::acquire(file, texts, Waits().sleep(), testEnv()));
        SystemEnv env;
        env.files.lock = [&](int fd, int operation) {
            // Resetting the first lock makes this happen once: the second locker's first try finds
            // its opened file deleted, and later tries go straight to the host.
            if (first && operation == (LOCK_EX | LOCK_NB)) {
                first->releaseRemoving();
                first.reset();
                EXPECT_FALSE(entryExists(file));
            }
            return FileSteps::systemLock(fd, operation);
        };
        Waits waits;
        std::optional<ModelInstallLock> second;
        second.emplace(ModelInstallLock::acquire(file, texts, {waits.sleep(), {}, tries, env}));
        // Starting over on the new file is not a busy try, so it costs no pause.
        EXPECT_TRUE(waits.seen.empty());
        // The lock is the file at the path: a third locker finds it held.
        EXPECT_TRUE(ModelInstallLock::isHeld(file, testEnv()));
        // A single try from a third open file must fail, which proves that the second lock sits on
        // the file now at the path and not on the deleted one.
        const auto third = errorOf([&] { ModelInstallLock::acquire(file, texts, Waits().sleep(), testEnv(), {}, 1); });
        EXPECT_EQ(third, AurenError::unavailable("Busy."));
        second->releaseRemoving();
        EXPECT_FALSE(entryExists(file));
        EXPECT_FALSE(ModelInstallLock::isHeld(file, testEnv()));
    }
}

TEST(ModelInstallLock, OnlyABusyProbeReadsAsHeld) {
    TemporaryFolder folder;
    const fs::path file = folder / ".model.install.lock";
    writeFile(file, "");
    struct Case {
        int error;  // the probe's answer; 0: the host's
        bool held;
        std::vector<int> operations;
    };
    // The probe asks for a shared lock without blocking. If it gets one, it must give it back,
    // hence the LOCK_UN in the first case alone. ENOLCK says nothing about a holder, so it reads
    // as not held.
    for (const Case& c : {Case{0, false, {LOCK_SH | LOCK_NB, LOCK_UN}},
                          Case{EWOULDBLOCK, true, {LOCK_SH | LOCK_NB}},
                          Case{ENOLCK, false, {LOCK_SH | LOCK_NB}}}) {
        // With 0 the script is empty and the host answers.
        ScriptedLock lock(c.error ? std::vector<int>{c.error} : std::vector<int>{});
        EXPECT_EQ(ModelInstallLock::isHeld(file, lock.env), c.held) << c.error;
        EXPECT_EQ(lock.operations, c.operations) << c.error;
    }
}

}  // namespace ModelInstallLockTests
}  // namespace auren

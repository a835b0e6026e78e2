#include <gtest/gtest.h>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenStorage/Models/ModelInstallLock.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace ModelInstallLockTests {

using namespace auren::testsupport;

const ModelInstallLock::Texts texts{"Cannot open the lock.", "Busy."};

struct Waits {
    std::vector<BootClock::duration> seen;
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
    EXPECT_FALSE(ModelInstallLock::isHeld(file));
    EXPECT_FALSE(entryExists(file));
    Waits waits;
    {
        const auto lock = ModelInstallLock::acquire(file, texts, waits.sleep());
        EXPECT_EQ(permissionsOf(file), 0600u);
        EXPECT_TRUE(ModelInstallLock::isHeld(file));
    }
    EXPECT_FALSE(ModelInstallLock::isHeld(file));
    EXPECT_TRUE(entryExists(file));
    EXPECT_TRUE(waits.seen.empty());
}

TEST(ModelInstallLock, ALockHeldByAnotherProcessIsTriedTwentyTimesFiftyMillisecondsApart) {
    TemporaryFolder folder;
    const fs::path file = folder / ".model.install.lock";
    const LockHolderProcess holder(file);
    EXPECT_TRUE(ModelInstallLock::isHeld(file));
    Waits waits;
    try {
        ModelInstallLock::acquire(file, texts, waits.sleep());
        FAIL() << "the lock was taken";
    } catch (const AurenError& error) {
        EXPECT_EQ(error, AurenError::unavailable("Busy."));
    }
    EXPECT_EQ(waits.seen, std::vector<BootClock::duration>(19, std::chrono::milliseconds(50)));
}

TEST(ModelInstallLock, ASingleTryFailsAtOnceWithoutWaiting) {
    TemporaryFolder folder;
    const fs::path file = folder / ".model.install.lock";
    const LockHolderProcess holder(file);
    Waits waits;
    try {
        ModelInstallLock::acquire(file, texts, waits.sleep(), {}, 1);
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
    const auto stopped = [](BootClock::duration, std::stop_token) { return false; };
    EXPECT_THROW(ModelInstallLock::acquire(file, texts, stopped), CancellationError);
}

TEST(ModelInstallLock, ALinkInTheLockFilesPlaceIsNeverFollowed) {
    TemporaryFolder folder;
    const fs::path file = folder / ".model.install.lock";
    const fs::path target = folder / "elsewhere";
    writeFile(target, "");
    fs::create_symlink(target, file);
    const LockHolderProcess holder(target);
    EXPECT_FALSE(ModelInstallLock::isHeld(file));
    try {
        ModelInstallLock::acquire(file, texts, Waits().sleep());
        FAIL() << "the lock was taken";
    } catch (const AurenError& error) {
        EXPECT_EQ(error, AurenError::io("Cannot open the lock."));
    }
}

}  // namespace ModelInstallLockTests
}  // namespace auren

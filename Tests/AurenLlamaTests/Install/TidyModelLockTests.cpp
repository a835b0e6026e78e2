#include <gtest/gtest.h>

#include <sys/file.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenLlama/Install/TidyModelInstall.hpp"
#include "Support/LockHolderProcess.hpp"
#include "TidyInstallFixture.hpp"

namespace auren {
namespace TidyModelLockTests {

using llamatestsupport::TidyInstallFixture;

std::string failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

TEST(TidyModelLock, InstallsAndRemovalsFailWhileAnotherProcessHoldsIt) {
    TidyInstallFixture f;
    std::filesystem::create_directories(f.root());
    const testsupport::LockHolderProcess holder(f.lockFile());
    EXPECT_EQ(failureOf([&] { f.setUp(); }),
              "The Tidy Up model is being installed by another process; wait for it to finish, then try again.");
    EXPECT_EQ(f.waits, 19);
    EXPECT_EQ(f.requests(), 0u);
    EXPECT_EQ(failureOf([&] { TidyModelInstall::remove(f.root(), f.seams()); }),
              "The Tidy Up model is being installed by another process; wait for it to finish, then try again.");
}


// The lock is tried through the lock step of the install's environment, as
// its other file steps are: a lock that environment finds busy ends the
// install and the removal, though no other process holds it.
TEST(TidyModelLock, TheInstallsEnvironmentDecidesWhetherTheLockIsBusy) {
    TidyInstallFixture f;
    std::filesystem::create_directories(f.root());
    SystemEnv busy;
    busy.files.lock = [](int fd, int operation) {
        if (operation == (LOCK_EX | LOCK_NB)) {
            errno = EWOULDBLOCK;
            return -1;
        }
        return FileSteps::systemLock(fd, operation);
    };
    f.env = busy;
    EXPECT_EQ(failureOf([&] { f.setUp(); }),
              "The Tidy Up model is being installed by another process; wait for it to finish, then try again.");
    EXPECT_EQ(f.waits, 19);
    EXPECT_EQ(f.requests(), 0u);
    EXPECT_EQ(failureOf([&] { TidyModelInstall::remove(f.root(), f.seams()); }),
              "The Tidy Up model is being installed by another process; wait for it to finish, then try again.");
}

}  // namespace TidyModelLockTests
}  // namespace auren

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenLlama/Install/TidyModelInstall.hpp"
#include "Support/LockContention.hpp"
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

// An install and a removal made while the lock is busy both fail, the
// install after its waits and without a download.
void expectBusy(TidyInstallFixture& f) {
    const std::string busy =
        "The Tidy Up model is being installed by another process; wait for it to finish, then try again.";
    EXPECT_EQ(failureOf([&] { f.setUp(); }), busy);
    EXPECT_EQ(f.waits, 19);
    EXPECT_EQ(f.requests(), 0u);
    EXPECT_EQ(failureOf([&] { TidyModelInstall::remove(f.root(), f.seams()); }), busy);
}

TEST(TidyModelLock, InstallsAndRemovalsFailWhileAnotherProcessHoldsIt) {
    TidyInstallFixture f;
    std::filesystem::create_directories(f.root());
    const testsupport::LockHolderProcess holder(f.lockFile());
    expectBusy(f);
}

// The lock is tried through the lock step of the install's environment, as
// its other file steps are: a lock that environment finds busy ends the
// install and the removal, though no other process holds it.
TEST(TidyModelLock, TheInstallsEnvironmentDecidesWhetherTheLockIsBusy) {
    TidyInstallFixture f;
    std::filesystem::create_directories(f.root());
    const SystemEnv busy = testsupport::busyLockEnv();
    f.env = busy;
    expectBusy(f);
}

}  // namespace TidyModelLockTests
}  // namespace auren

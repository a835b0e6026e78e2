#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

}  // namespace TidyModelLockTests
}  // namespace auren

/*
 * Checks where the app's lock file goes and how long a lock on it lasts. One test compares paths
 * worked out from given environments; the others take real locks in scratch folders, first twice
 * within this process, then after a helper program that held the lock has ended and left a child
 * running.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "AppDisplay.hpp"
#include "AurenApp/Entry/InstanceLock.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace InstanceLockTests {

std::filesystem::path scratchFolder(const std::string& name) {
    const auto environment = apptests::AppDisplay::shared().freshHome(name);
    return environment.at("HOME");
}

TEST(InstanceLock, PathPrefersAnAbsoluteRuntimeFolder) {
    struct Case {
        Environment environment;
        std::filesystem::path expected;
    };
    // A relative or empty XDG_RUNTIME_DIR is treated as if it were not set. The state folder comes
    // next: XDG_STATE_HOME when given, else .local/state below HOME.
    const Case cases[] = {
        {{{"XDG_RUNTIME_DIR", "/run/user/7"}, {"HOME", "/home/a"}}, "/run/user/7/Auren/app.lock"},
        {{{"XDG_RUNTIME_DIR", "relative"}, {"HOME", "/home/a"}}, "/home/a/.local/state/Auren/app.lock"},
        {{{"XDG_RUNTIME_DIR", ""}, {"HOME", "/home/a"}, {"XDG_STATE_HOME", "/state"}}, "/state/Auren/app.lock"},
        {{{"HOME", "/home/a"}}, "/home/a/.local/state/Auren/app.lock"},
    };
    for (const Case& item : cases) EXPECT_EQ(InstanceLock::path(item.environment), item.expected);
}

TEST(InstanceLock, OneHolderAtATimeAndFreeOnceReleased) {
    // "made" and "here" are not there yet, so taking the lock has to create them; the check below
    // wants that folder open to its owner alone.
    const std::filesystem::path file = scratchFolder("lock") / "made" / "here" / "app.lock";
    std::optional<InstanceLock> first = InstanceLock::acquire(file, testsupport::testEnv());
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(std::filesystem::status(file.parent_path()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    // flock locks belong to the open file: a second open in this process
    // contends like another process would.
    EXPECT_FALSE(InstanceLock::acquire(file, testsupport::testEnv()).has_value());
    first.reset();
    EXPECT_TRUE(InstanceLock::acquire(file, testsupport::testEnv()).has_value());
}

TEST(InstanceLock, AChildOfTheHolderDoesNotKeepItAfterTheHolderEnds) {
    const std::filesystem::path home = scratchFolder("lock-child");
    const std::filesystem::path file = home / "app.lock";
    const auto result = apptests::runProgram(std::filesystem::path(AUREN_TEST_HELPERS_DIR) / "app_lock_holder",
                                             {file.string()}, {}, home / "holder.out");
    ASSERT_EQ(result.status, 0);
    const int child = std::stoi(result.output);
    // Signal 0 delivers nothing and only tells whether the process exists. If the child were gone,
    // the lock would be free anyway and the next check would prove nothing.
    ASSERT_EQ(::kill(child, 0), 0) << "the holder's child should still run";

    // A child started by fork shares its parent's open files, and a flock lasts until the last
    // descriptor of that open file is closed, so success here means the child holds no such
    // descriptor.
    EXPECT_TRUE(InstanceLock::acquire(file, testsupport::testEnv()).has_value());
    ::kill(child, SIGKILL);
}

}  // namespace InstanceLockTests
}  // namespace auren

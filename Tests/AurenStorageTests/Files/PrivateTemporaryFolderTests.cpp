/*
 * Checks that PrivateTemporaryFolder::ensure returns Auren/tmp under the cache folder named by the
 * environment, open to its owner alone. It creates what is missing and narrows loose permissions
 * on a folder the user owns, but throws an AurenError for a symbolic link or another user's
 * folder. The last check needs root, because only root can give a folder away.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Files/PrivateTemporaryFolder.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace PrivateTemporaryFolderTests {

using testsupport::permissionsOf;
using testsupport::TemporaryFolder;

TEST(PrivateTemporaryFolder, IsMadePrivateWithItsMissingParents) {
    TemporaryFolder home;
    // Both variables are set, and the expected path shows that XDG_CACHE_HOME decides when it is
    // there. The cache folder itself does not exist yet.
    const Environment environment{{"HOME", home.path().string()}, {"XDG_CACHE_HOME", (home / "cache").string()}};
    const auto folder = PrivateTemporaryFolder::ensure(environment, testsupport::testEnv());
    EXPECT_EQ(folder, home / "cache" / "Auren" / "tmp");
    EXPECT_EQ(permissionsOf(folder), 0700u);
    EXPECT_EQ(permissionsOf(home / "cache" / "Auren"), 0700u);
    // A second call takes the folder as it is.
    EXPECT_EQ(PrivateTemporaryFolder::ensure(environment, testsupport::testEnv()), folder);
}

TEST(PrivateTemporaryFolder, NarrowsAFolderOfOursThatOthersCouldEnter) {
    TemporaryFolder cache;
    // The mode is set by chmod afterwards because the umask limits what a newly created folder
    // gets, while chmod sets 0777 exactly.
    std::filesystem::create_directories(cache / "Auren" / "tmp");
    ::chmod((cache / "Auren" / "tmp").c_str(), 0777);
    const auto folder = PrivateTemporaryFolder::ensure({{"XDG_CACHE_HOME", cache.path().string()}}, testsupport::testEnv());
    EXPECT_EQ(permissionsOf(folder), 0700u);
}

TEST(PrivateTemporaryFolder, RefusesALinkOrSomeoneElsesFolder) {
    TemporaryFolder cache;
    TemporaryFolder elsewhere;
    std::filesystem::create_directories(cache / "Auren");
    // The link leads to a real folder made by this same user, so the refusal must come from the
    // link itself and not from its target.
    std::filesystem::create_symlink(elsewhere.path(), cache / "Auren" / "tmp");
    const Environment environment{{"XDG_CACHE_HOME", cache.path().string()}};
    EXPECT_THROW(PrivateTemporaryFolder::ensure(environment, testsupport::testEnv()), AurenError);

    // The link check above has already run for every user; only the ownership part is skipped.
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    // Removes the link and not the folder behind it, making room for a real folder of the same
    // name.
    std::filesystem::remove(cache / "Auren" / "tmp");
    std::filesystem::create_directory(cache / "Auren" / "tmp");
    ::chmod((cache / "Auren" / "tmp").c_str(), 0700);
    ASSERT_EQ(::chown((cache / "Auren" / "tmp").c_str(), 65534, 65534), 0);
    try {
        PrivateTemporaryFolder::ensure(environment, testsupport::testEnv());
        // FAIL returns from the test instead of throwing, so the handler below does not catch it.
        FAIL() << "someone else's folder was used";
    } catch (const AurenError& error) {
        EXPECT_EQ(error.kind(), AurenError::Kind::permissionDenied);
        EXPECT_EQ(error.message(),
                  "The temporary folder " + (cache / "Auren" / "tmp").string() + " belongs to another user.");
    }
}

}  // namespace PrivateTemporaryFolderTests
}  // namespace auren

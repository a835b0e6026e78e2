/*
 * Publishes a finished download from its staging name to its final name and checks what is left at
 * both. A fault plan logs the file steps or makes a chosen one fail, and other hooks take away the
 * exclusive rename or fail a named call. Together the tests cover a first install, a replacement,
 * an old copy that cannot be deleted, and a failed move that must leave both copies as they were.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Files/AtomicFileHooks.hpp"
#include "AurenStorage/Files/FolderChain.hpp"
#include "AurenStorage/Models/ModelPublish.hpp"
#include "Support/FileHooksEnv.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace ModelPublishTests {

using namespace auren::testsupport;
using Entry = FaultPlan::LogEntry;

TEST(ModelPublish, ANewModelIsRenamedIntoPlaceAndTheFolderFlushed) {
    TemporaryFolder folder;
    fs::create_directories(folder / "m.download" / "inner");
    writeFile(folder / "m.download" / "inner" / "file", "new");
    FaultPlan plan;
    const SystemEnv env = envWithHooks({.faultPlan = &plan});
    ModelPublish::publish(folder / "m.download", folder / "m", "the model", env);
    EXPECT_EQ(readFile(folder / "m" / "inner" / "file"), "new");
    EXPECT_FALSE(entryExists(folder / "m.download"));
    // The log names folders by their canonical path, which can differ from the temporary folder's
    // own spelling if a link is part of it.
    const std::string root = AtomicFile::canonicalPath(folder.path());
    // An entry with a name is the rename to that name; one without a name is the flush of the
    // folder itself. The flush has to come second for it to cover the rename.
    EXPECT_EQ(plan.log(), (std::vector<Entry>{{root, "m"}, {root, std::nullopt}}));
}

// Also where the file system has neither the exclusive rename nor the
// exchange (NFS, many FUSE file systems): a folder through a move aside.
TEST(ModelPublish, AnInstalledModelIsExchangedAndTheOldCopyDeleted) {
    for (const bool noExchange : {false, true}) {
        SCOPED_TRACE(noExchange ? "no exchange" : "exchange");
        const SystemEnv env = envWithHooks({.exclusiveRenameUnsupported = noExchange});
        TemporaryFolder folder;
        fs::create_directories(folder / "m.download");
        writeFile(folder / "m.download" / "file", "new");
        fs::create_directories(folder / "m" / "deep");
        writeFile(folder / "m" / "deep" / "file", "old");
        ModelPublish::publish(folder / "m.download", folder / "m", "the model", env);
        EXPECT_EQ(readFile(folder / "m" / "file"), "new");
        // The old folder is replaced as a whole: a file that only the old model had must not
        // survive beside the new ones.
        EXPECT_FALSE(entryExists(folder / "m" / "deep"));
        EXPECT_FALSE(entryExists(folder / "m.download"));

        // A single file is published the same way.
        writeFile(folder / "f.download", "2");
        writeFile(folder / "f", "1");
        ModelPublish::publish(folder / "f.download", folder / "f", "the model", env);
        EXPECT_EQ(readFile(folder / "f"), "2");
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(folder.path())) left.push_back(entry.path().filename().string());
        std::sort(left.begin(), left.end());
        // Listing the whole folder also catches leftovers under names the test does not know, such
        // as a copy that was moved aside.
        EXPECT_EQ(left, (std::vector<std::string>{"f", "m"}));
    }
}

TEST(ModelPublish, AnOldCopyThatCannotBeDeletedStaysAtTheStagingNameAndThePublishStands) {
    // Both runs start from the same tree, so a step's index from the first run points at the same
    // step in the second.
    const auto plant = [](const TemporaryFolder& folder) {
        fs::create_directories(folder / "m.download");
        writeFile(folder / "m.download" / "file", "new");
        fs::create_directories(folder / "m");
        writeFile(folder / "m" / "file", "old");
    };
    // Where the deletion of the old copy starts, as a first run shows.
    std::optional<int> firstUnlink;
    {
        TemporaryFolder folder;
        plant(folder);
        FaultPlan plan;
        const SystemEnv env = envWithHooks({.faultPlan = &plan});
        ModelPublish::publish(folder / "m.download", folder / "m", "the model", env);
        const auto steps = plan.steps();
        for (std::size_t i = 0; i < steps.size() && !firstUnlink; ++i) {
            // The index counts all steps from 0, which is how the fault plan below picks the step
            // to fail.
            if (steps[i].starts_with("unlink ")) firstUnlink = static_cast<int>(i);
        }
    }
    // Without an unlink step there would be no index to read below.
    ASSERT_TRUE(firstUnlink);
    TemporaryFolder folder;
    plant(folder);
    FaultPlan plan(std::set<int>{*firstUnlink});
    const SystemEnv env = envWithHooks({.faultPlan = &plan});
    ModelPublish::publish(folder / "m.download", folder / "m", "the model", env);
    EXPECT_EQ(readFile(folder / "m" / "file"), "new");
    // By the time the deletion starts, the two copies have changed places, so the old one is what
    // remains under the staging name.
    EXPECT_EQ(readFile(folder / "m.download" / "file"), "old");
}

// The first or the second step fails; or, without an exchange, the third
// rename into "m" (after the exclusive rename and the exchange were
// refused), which puts the installed copy back.
TEST(ModelPublish, AFailedMoveNamesTheFinalPlaceAndChangesNothing) {
    TemporaryFolder folder;
    fs::create_directories(folder / "m.download");
    writeFile(folder / "m.download" / "file", "new");
    fs::create_directories(folder / "m");
    writeFile(folder / "m" / "file", "old");
    FaultPlan first(std::set<int>{0});
    FaultPlan second(std::set<int>{1});
    int renamesIntoPlace = 0;
    const std::vector<AtomicFile::Hooks> cases{
        {.faultPlan = &first},
        {.faultPlan = &second},
        {.exclusiveRenameUnsupported = true,
         .failCall = [&](const std::string& call) { return call == "rename m" && ++renamesIntoPlace == 3 ? EIO : 0; }},
    };
    // All cases share one folder, so each failed publish must leave it intact for the next.
    for (const auto& hooks : cases) {
        const SystemEnv env = envWithHooks(hooks);
        try {
            ModelPublish::publish(folder / "m.download", folder / "m", "the model", env);
            FAIL() << "published";
        } catch (const AurenError& error) {
            EXPECT_EQ(error.message(), "Cannot move the model into " + (folder / "m").string() + ": Input/output error.");
        }
    }
    // Two refused renames, the one that fails with EIO, and a fourth that puts the installed copy
    // back.
    EXPECT_EQ(renamesIntoPlace, 4);
    EXPECT_EQ(readFile(folder / "m" / "file"), "old");
    EXPECT_EQ(readFile(folder / "m.download" / "file"), "new");
    // The installed copy must not be left under the name used for moving it aside.
    EXPECT_FALSE(entryExists(folder / "m.download.replaced"));
}

}  // namespace ModelPublishTests
}  // namespace auren

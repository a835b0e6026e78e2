/*
 * Checks NaturalHelperScratch on real temporary folders: create makes a private, uniquely named
 * folder with an owner file in it, and isMade tells whether a folder is one that the given owner
 * made in the given parent. The refusal cases each start from a freshly created folder and get one
 * thing wrong, so an unexpected answer points to one rule. The last test shows that the parent may
 * be reached through a link, although the made folder itself may not be replaced by one.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Support/TestEnv.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenSynthesis/NaturalHelper/NaturalHelperScratch.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace NaturalHelperScratchTests {

using testsupport::testEnv;

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TemporaryFolder;
using testsupport::writeFile;

TEST(NaturalHelperScratch, MakesPrivateFoldersStampedWithTheOwner) {
    TemporaryFolder parent;
    const auto first = NaturalHelperScratch::create(parent.path(), 4242, testEnv());
    const auto second = NaturalHelperScratch::create(parent.path(), 4242, testEnv());
    // The parent and owner are the same for both calls, so the names must differ by something
    // else.
    EXPECT_NE(first, second);
    for (const auto& folder : {first, second}) {
        EXPECT_EQ(folder.parent_path(), parent.path());
        // rfind with position 0 can match only at the start, which makes this a test of the
        // prefix.
        EXPECT_EQ(folder.filename().string().rfind("auren-natural-", 0), 0u);
        // perms::all covers the nine read, write and execute bits, so the folder must be exactly
        // 0700 and the marker below exactly 0600.
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
        const auto marker = folder / ".auren-helper-owner";
        EXPECT_EQ(readFile(marker), "4242");
        EXPECT_EQ(fs::status(marker).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_TRUE(NaturalHelperScratch::isMade(folder, 4242, parent.path()));
    }
}

TEST(NaturalHelperScratch, IsNotMadeInAParentThatIsMissing) {
    TemporaryFolder parent;
    const auto missing = parent / "missing";
    const auto message = testsupport::thrownMessage([&] { NaturalHelperScratch::create(missing, 1, testEnv()); });
    // Only the start of the message is compared, because the end of the folder's name changes from
    // call to call.
    EXPECT_EQ(message.rfind("Could not create " + missing.string() + "/auren-natural-", 0), 0u) << message;
    EXPECT_FALSE(fs::exists(missing));
}

TEST(NaturalHelperScratch, OnlyAFolderThisOwnerMadeHereCountsAsMade) {
    struct Case {
        const char* name;
        // Changes the made folder; returns the folder to check.
        std::function<fs::path(const fs::path& folder, const fs::path& parent)> change;
        // The defaults match the folder that the loop creates. A case that changes the folder
        // keeps them, and a case that changes one of them leaves the folder as it was.
        pid_t owner = 4242;
        uid_t user = ::getuid();
    };
    const std::vector<Case> cases{
        {"another owner's id", [](const fs::path& f, const fs::path&) { return f; }, 4243},
        {"another user's folder", [](const fs::path& f, const fs::path&) { return f; }, 4242, ::getuid() + 1},
        {"not a UUID after the prefix",
         [](const fs::path& f, const fs::path& p) {
             // The rename carries the valid owner file along, so only the name can cause the
             // refusal.
             fs::rename(f, p / "auren-natural-notauuid");
             return p / "auren-natural-notauuid";
         }},
        {"in another parent",
         [](const fs::path& f, const fs::path& p) {
             fs::create_directory(p / "other");
             // The name and the owner file stay valid here; only the parent is wrong.
             fs::rename(f, p / "other" / f.filename());
             return p / "other" / f.filename();
         }},
        {"a link to a made folder",
         [](const fs::path& f, const fs::path& p) {
             fs::create_directory(p / "real");
             fs::rename(f, p / "real" / f.filename());
             // The link takes the old path of the made folder and leads to a folder with a valid
             // owner file, so a check that followed it would wrongly accept.
             fs::create_directory_symlink(p / "real" / f.filename(), f);
             return f;
         }},
        {"an id with a line end", [](const fs::path& f, const fs::path&) {
             // The text must match exactly: a line end after the right id is not trimmed away.
             writeFile(f / ".auren-helper-owner", "4242\n");
             return f;
         }},
        {"an owner file of 17 bytes", [](const fs::path& f, const fs::path&) {
             // Thirteen zeros and "4242" make 17 bytes. Read as a number this is still 4242, so
             // the refusal must come from the text or its length.
             writeFile(f / ".auren-helper-owner", "00000000000004242");
             return f;
         }},
        {"an empty owner file", [](const fs::path& f, const fs::path&) {
             writeFile(f / ".auren-helper-owner", "");
             return f;
         }},
        {"an owner file that is a link", [](const fs::path& f, const fs::path& p) {
             // The target holds the right id, so it is the link itself that has to be refused.
             writeFile(p / "stamp", "4242");
             fs::remove(f / ".auren-helper-owner");
             fs::create_symlink(p / "stamp", f / ".auren-helper-owner");
             return f;
         }},
        {"no owner file", [](const fs::path& f, const fs::path&) {
             fs::remove(f / ".auren-helper-owner");
             return f;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder parent;
        const auto made = NaturalHelperScratch::create(parent.path(), 4242, testEnv());
        const auto folder = c.change(made, parent.path());
        EXPECT_FALSE(NaturalHelperScratch::isMade(folder, c.owner, parent.path(), c.user));
        // symlink_status does not follow links, so in the link case this checks that the link
        // itself is still there.
        EXPECT_TRUE(fs::exists(fs::symlink_status(folder)));  // left alone
    }
}

TEST(NaturalHelperScratch, AParentNamedThroughALinkIsTheSameParent) {
    TemporaryFolder top;
    fs::create_directory(top / "real");
    fs::create_directory_symlink(top / "real", top / "alias");
    const auto folder = NaturalHelperScratch::create(top / "real", 7, testEnv());
    // First the folder is named through the link, then the parent is, so both paths have to be
    // resolved before they are compared.
    EXPECT_TRUE(NaturalHelperScratch::isMade(top / "alias" / folder.filename(), 7, top / "real"));
    EXPECT_TRUE(NaturalHelperScratch::isMade(folder, 7, top / "alias"));
}

}  // namespace NaturalHelperScratchTests
}  // namespace auren

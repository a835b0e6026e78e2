/*
 * Checks writing one export to a name the user chose, using real files in a temporary folder. The
 * tests compare the returned path, the bytes, the permissions and the whole folder listing, so a
 * wrong write and a forgotten temporary file both show. The folder goes through fs::canonical
 * first, because the write returns a resolved path and the comparisons are exact. The last test
 * uses file hooks to let another writer take the name while the write is in progress.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenMeeting/Finishing/Exports/SessionExports.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileHooks.hpp"
#include "Support/FileHooksEnv.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SessionExportFileTests {

using namespace testsupport;
namespace fs = std::filesystem;

// Bytes no text routine would keep intact: a NUL, invalid UTF-8, CR LF.
const std::string exportBytes = std::string("# Standup\r\n\0\xff\xfe tail", 18);

// The path appears in the message as the caller spelled it, so tests pass the typed path here and
// not the one links resolve to.
std::string takenSentence(const fs::path& path) {
    return path.string() + " already exists; Murmel never replaces a file here. Choose another name.";
}

// Nothing but `names` in `folder`: no temporary file left behind.
void expectOnly(const fs::path& folder, const std::vector<std::string>& names) {
    EXPECT_EQ(namesIn(folder), names) << folder;
}

TEST(SessionExportFile, AFreeNameGetsExactlyTheBytesPrivately) {
    TemporaryFolder temporary;
    const fs::path folder = fs::canonical(temporary.path());
    const fs::path url = folder / "standup.md";
    // With a umask of 0 the system strips no permission bits, so the 0600 checked below has to
    // come from the write itself and not from the environment the tests run in.
    const UmaskScope openMask(0);
    EXPECT_EQ(SessionExports::writeNewFile(exportBytes, url, testEnv()), url);
    EXPECT_EQ(readFile(url), exportBytes);
    EXPECT_EQ(permissionsOf(url), 0600);
    // symlink_status looks at the entry itself, so a link to a regular file would fail this check.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(url)));
    expectOnly(folder, {"standup.md"});
}

TEST(SessionExportFile, ATakenNameIsRefusedAndLeftAsItWas) {
    TemporaryFolder temporary;
    const fs::path folder = fs::canonical(temporary.path());
    writeFile(folder / "kept.md", "mine");
    ::chmod((folder / "kept.md").c_str(), 0644);
    fs::create_symlink(folder / "kept.md", folder / "to-kept.md");
    // A link to nothing still takes its name. fs::exists follows links and would answer false
    // here, so a look based on it would treat the name as free.
    fs::create_symlink(folder / "nowhere.md", folder / "dangling.md");
    fs::create_directory(folder / "folder.md");
    writeFile(folder / "folder.md" / "inside", "x");
    for (const std::string name : {"kept.md", "to-kept.md", "dangling.md", "folder.md"}) {
        EXPECT_EQ(errorOf([&] { SessionExports::writeNewFile(exportBytes, folder / name, testEnv()); }),
                  AurenError::invalidInput(takenSentence(folder / name)))
            << name;
    }
    EXPECT_EQ(readFile(folder / "kept.md"), "mine");
    EXPECT_EQ(permissionsOf(folder / "kept.md"), 0644);
    EXPECT_EQ(fs::read_symlink(folder / "dangling.md"), folder / "nowhere.md");
    EXPECT_EQ(fs::read_symlink(folder / "to-kept.md"), folder / "kept.md");
    EXPECT_EQ(readFile(folder / "folder.md" / "inside"), "x");
    // The missing nowhere.md shows that nothing was written through the dangling link.
    expectOnly(folder, {"dangling.md", "folder.md", "kept.md", "to-kept.md"});
}

TEST(SessionExportFile, AParentReachedThroughALinkGetsTheFileInItsTarget) {
    TemporaryFolder temporary;
    const fs::path folder = fs::canonical(temporary.path());
    fs::create_directory(folder / "real");
    fs::create_directory_symlink(folder / "real", folder / "linked");
    const fs::path typed = folder / "linked" / "notes.txt";
    // The returned path has the link resolved: linked/notes.txt comes back as real/notes.txt.
    EXPECT_EQ(SessionExports::writeNewFile(exportBytes, typed, testEnv()), folder / "real" / "notes.txt");
    EXPECT_EQ(readFile(folder / "real" / "notes.txt"), exportBytes);
    EXPECT_TRUE(fs::is_symlink(folder / "linked"));
    // The refusal names the path as typed, not the folder it leads to.
    EXPECT_EQ(errorOf([&] { SessionExports::writeNewFile("again", typed, testEnv()); }),
              AurenError::invalidInput(takenSentence(typed)));
    EXPECT_EQ(readFile(folder / "real" / "notes.txt"), exportBytes);
}

TEST(SessionExportFile, AMissingParentReportsTheWritesOwnErrorAndMakesNothing) {
    TemporaryFolder temporary;
    const fs::path folder = fs::canonical(temporary.path());
    const fs::path url = folder / "missing" / "notes.md";
    const auto error = errorOf([&] { SessionExports::writeNewFile(exportBytes, url, testEnv()); });
    ASSERT_TRUE(error.has_value());
    // The expected error is taken from a direct AtomicFile::create with the same bytes, path and
    // mode, so its wording is not repeated here.
    EXPECT_EQ(error, errorOf([&] { AtomicFile::create(exportBytes, url, 0600, testsupport::testEnv()); }));
    EXPECT_NE(error->message(), takenSentence(url));
    expectOnly(folder, {});
}

TEST(SessionExportFile, AFileMadeBetweenTheLookAndThePublishSurvives) {
    TemporaryFolder temporary;
    const fs::path folder = fs::canonical(temporary.path());
    const fs::path url = folder / "standup.md";
    // One round has the exclusive rename available and the other has it reported as unsupported,
    // so both ways of publishing must refuse a name that was just taken.
    for (const bool exclusiveRename : {true, false}) {
        std::error_code ignored;
        fs::remove(url, ignored);
        int calls = 0;
        AtomicFile::Hooks hooks;
        hooks.exclusiveRenameUnsupported = !exclusiveRename;
        hooks.failCall = [&](const std::string& call) {
            if (call == "rename standup.md") {
                ++calls;
                // The name was still free when the write began; the file appears at the moment of
                // the rename. Returning 0 afterwards injects no error, so the refusal has to come
                // from finding this file.
                writeFile(url, "another writer's");
            }
            return 0;
        };
        const SystemEnv env = testsupport::envWithHooks(hooks);
        EXPECT_EQ(errorOf([&] { SessionExports::writeNewFile(exportBytes, url, env); }),
                  AurenError::invalidInput(takenSentence(url)));
        // One rename call in each round shows that the write reached publishing and did not retry
        // over the other writer's file.
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(readFile(url), "another writer's");
        expectOnly(folder, {"standup.md"});
    }
}

}  // namespace SessionExportFileTests
}  // namespace auren

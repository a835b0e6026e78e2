/*
 * Checks the tests made on an output path and its folder before a reading starts: length, kind of
 * folder, name limit, and whether files can be created, renamed and removed there. Refusals are
 * compared word for word, with "no error" standing for success. Failures that a real disk will not
 * give on demand come from two sources: replaced file steps in a SystemEnv, and a volume name
 * limit bound through ReadingOverrides for as long as its Scope lives.
 */
#include "AurenContent/ReadingOutput/ReadingOutputChecks.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "AurenContent/ReadingPaths/ReadingOverrides.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace ReadingOutputChecksTests {

namespace fs = std::filesystem;
using testsupport::TemporaryFolder;
using testsupport::thrownMessage;

// Lists the bare names in a folder, to show whether a check left its test file behind. The order
// is whatever the system gives, so callers expect at most one entry.
std::vector<std::string> entriesOf(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
}

TEST(ReadingOutputChecks, PathLengthAtTheLimit) {
    // A short name: the longest path beside it is the join file in a
    // removal folder, 153 bytes after the folder and its "/".
    const auto outputIn = [](std::size_t folderBytes) {
        // The leading "/" counts as one of the folder's bytes, hence one "f" fewer.
        return "/" + std::string(folderBytes - 1, 'f') + "/Book.m4a";
    };
    // 869 bytes of folder, 1 for the slash and 153 for the longest temporary path make exactly
    // 1023. With 870 the sum is 1024, although the output path itself has only 879 bytes.
    EXPECT_EQ(thrownMessage([&] { ReadingOutput::checkPathLength(outputIn(869)); }), "no error");
    EXPECT_EQ(thrownMessage([&] { ReadingOutput::checkPathLength(outputIn(870)); }),
              "Output path is too long (the limit is 1023 bytes): " + outputIn(870));
    // A long name: the output moved into a removal folder is the longest.
    const std::string longName = std::string(200, 'n') + ".m4a";
    // Built backwards from the limit: the folder has 759 bytes, then come a slash, 58 bytes of
    // removal folder, a slash and the 204-byte name, together 1023.
    const std::string passes = "/" + std::string(1023 - 1 - 58 - 1 - 204 - 1, 'f') + "/" + longName;
    EXPECT_EQ(thrownMessage([&] { ReadingOutput::checkPathLength(passes); }), "no error");
    // Adds two bytes of folder, so the path in the removal folder grows to 1025 while the output
    // itself stays at 966.
    const std::string fails = "/f" + passes;
    EXPECT_EQ(thrownMessage([&] { ReadingOutput::checkPathLength(fails); }),
              "Output path is too long (the limit is 1023 bytes): " + fails);
}

TEST(ReadingOutputChecks, CheckFolderRefusesWhatAReadingCannotUse) {
    const TemporaryFolder root;
    const std::string file = (root / "file").string();
    testsupport::writeFile(file, "x");
    const std::string missing = (root / "missing").string();
    const std::string folder = root.path().string();
    // The last argument is the length of the longest file name that the reading will need in this
    // folder.
    EXPECT_EQ(thrownMessage([&] { ReadingOutput::checkFolder(SystemEnv::system(), missing, "Output folder", 106); }),
              "Output folder does not exist: " + missing);
    EXPECT_EQ(thrownMessage([&] { ReadingOutput::checkFolder(SystemEnv::system(), file, "Output folder", 106); }),
              "Output folder is not a folder: " + file);
    // Below a file, a folder cannot be made: the file is named as the reason.
    EXPECT_EQ(thrownMessage([&] {
                  ReadingOutput::checkFolder(SystemEnv::system(), file + "/Readings", "Readings folder", 106);
              }),
              "Readings folder cannot be made, as " + file + " is not a folder: " + file + "/Readings");
    // Here the parent is merely missing, not a file, so the ordinary message is used with the full
    // path that was asked for.
    EXPECT_EQ(thrownMessage([&] {
                  ReadingOutput::checkFolder(SystemEnv::system(), missing + "/deeper", "Output folder", 106);
              }),
              "Output folder does not exist: " + missing + "/deeper");
    {
        ReadingOverrides overrides;
        // 100 bytes cannot hold a name of 113, so the folder is refused although it is writable.
        overrides.volumeNameLimit = 100;
        const ReadingOverrides::Scope bound(std::move(overrides));
        EXPECT_EQ(thrownMessage([&] { ReadingOutput::checkFolder(SystemEnv::system(), folder, "Readings folder", 113); }),
                  "Readings folder is on a volume whose file names are limited to 100 bytes, too few for the reading's "
                  "temporary files (113 bytes): " +
                      folder);
    }
    // The Scope above has ended, so the volume's real limit applies again and the same folder
    // passes.
    EXPECT_EQ(thrownMessage([&] { ReadingOutput::checkFolder(SystemEnv::system(), folder, "Output folder", 106); }),
              "no error");
    // The check tries the folder with a file of its own; only the file written by this test may
    // remain.
    EXPECT_EQ(entriesOf(root.path()), std::vector<std::string>{"file"}) << "the probe is gone";
}

TEST(ReadingOutputChecks, AFolderThatRefusesAStepSaysWhichAndNamesAnyFileLeft) {
    struct Case {
        const char* name;
        // Which steps are made to fail. Rename and removal can fail together, because a failed
        // rename still leaves a test file to be cleaned up.
        bool failOpen, failRename, failRemove;
        std::string expected;  // after "Output folder "
        // Number of test files still in the folder: one when removal fails, none otherwise, as a
        // file that was never opened leaves nothing.
        std::size_t left;
    };
    const std::vector<Case> cases{
        {"not writable", true, false, false, "is not writable: <f> (Permission denied)", 0},
        {"no rename", false, true, false, "does not let files be renamed: <f> (Operation not permitted).", 0},
        {"no rename, no removal", false, true, true,
         "does not let files be renamed: <f> (Operation not permitted). A test file was left there: <probe>.", 1},
        {"no removal", false, false, true,
         "does not let files be removed: <f> (Operation not permitted). A test file was left there: <probe>.", 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const TemporaryFolder root;
        const std::string folder = root.path().string();
        SystemEnv env;
        // Each replacement sets errno before returning -1, as the system call would; the text in
        // brackets in the message comes from that number.
        if (test.failOpen) env.files.open = [](int, const char*, int, mode_t) {
            errno = EACCES;
            return -1;
        };
        if (test.failRename) env.files.rename = [](int, const char*, int, const char*, unsigned) {
            errno = EPERM;
            return -1;
        };
        if (test.failRemove) env.files.remove = [](int, const char*, int) {
            errno = EPERM;
            return -1;
        };
        const std::string message =
            thrownMessage([&] { ReadingOutput::checkFolder(env, folder, "Output folder", 106); });
        const std::vector<std::string> left = entriesOf(root.path());
        // Stops here on a wrong count, since the lines below read the first entry, which an empty
        // list does not have.
        ASSERT_EQ(left.size(), test.left);
        std::string expected = "Output folder " + test.expected;
        // The folder and the test file get their names at run time, so the table holds marks that
        // are filled in here, the second from what was really found in the folder.
        expected.replace(expected.find("<f>"), 3, folder);
        if (const auto probe = expected.find("<probe>"); probe != std::string::npos)
            expected.replace(probe, 7, folder + "/" + left.front());
        EXPECT_EQ(message, expected);
    }
}

TEST(ReadingOutputChecks, DestinationChecksInOrder) {
    const TemporaryFolder root;
    const std::string output = (root / "Book.m4a").string();
    // A relative path is refused before the disk is looked at.
    EXPECT_EQ(thrownMessage([&] { ReadingOutput::checkDestination(SystemEnv::system(), "Book.m4a", false); }),
              "Reading output must be a file path.");
    EXPECT_EQ(thrownMessage([&] { ReadingOutput::checkDestination(SystemEnv::system(), (root / "no" / "Book.m4a").string(), false); }),
              "Output folder does not exist: " + (root / "no").string());
    EXPECT_EQ(thrownMessage([&] { ReadingOutput::checkDestination(SystemEnv::system(), output, false); }), "no error");
    testsupport::writeFile(output, "");
    EXPECT_EQ(thrownMessage([&] { ReadingOutput::checkDestination(SystemEnv::system(), output, false); }),
              "Reading output already exists: " + output);
    // The file still exists; the last argument alone turns the refusal into acceptance.
    EXPECT_EQ(thrownMessage([&] { ReadingOutput::checkDestination(SystemEnv::system(), output, true); }), "no error");
    const std::string longName = (root / (std::string(120, 'n') + ".m4a")).string();
    ReadingOverrides overrides;
    // 110 lies between the 106 bytes needed for temporary files in an output folder and the 124
    // bytes of this name, so the folder is good enough and only the name is refused.
    overrides.volumeNameLimit = 110;
    const ReadingOverrides::Scope bound(std::move(overrides));
    EXPECT_EQ(thrownMessage([&] { ReadingOutput::checkDestination(SystemEnv::system(), longName, false); }),
              "Output file name is too long for its volume: " + std::string(120, 'n') + ".m4a");
}

TEST(ReadingOutputChecks, ExistsSeesLinksAndFailsUnderAFile) {
    const TemporaryFolder root;
    const fs::path dangling = root / "dangling";
    // The target is not there. The link must still count as existing, because its name is taken.
    fs::create_symlink(root / "nowhere", dangling);
    testsupport::writeFile(root / "file", "");
    EXPECT_TRUE(ReadingOutput::exists(dangling.string()));
    EXPECT_FALSE(ReadingOutput::exists((root / "nothing").string()));
    const std::string under = (root / "file" / "Book.m4a").string();
    // A parent that is a file is an error, not a plain "no": the question could not be answered,
    // so it must not pass for a free name.
    EXPECT_EQ(thrownMessage([&] { ReadingOutput::exists(under); }), "Could not check " + under + ": Not a directory");
}

}  // namespace ReadingOutputChecksTests
}  // namespace auren

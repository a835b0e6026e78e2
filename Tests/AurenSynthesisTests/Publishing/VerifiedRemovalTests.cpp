/*
 * Tests removing a file only after it has been verified. removeVerified creates a removal folder
 * beside the file, moves the file into it, and asks the test about it there, where a change at the
 * old path can no longer affect it. A file that passes is disposed of; otherwise it goes back to
 * its path without replacing anything, or stays aside if the path is taken. removeIfIdentical does
 * the same with a FileIdentity as the test. Replaced environment steps simulate a missing
 * exclusive rename and a swap at a critical moment.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Support/TestEnv.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenSynthesis/Publishing/VerifiedRemoval.hpp"
#include "RemovalPrinting.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace VerifiedRemovalTests {

using testsupport::testEnv;

namespace fs = std::filesystem;
using ExclusivePublisher::FileIdentity;
using ExclusivePublisher::Removal;
using testsupport::namesIn;
using testsupport::readFile;
using testsupport::TemporaryFolder;
using testsupport::writeFile;

ExclusivePublisher::MatchTest always(bool answer) {
    return [answer](const fs::path&) { return answer; };
}

TEST(VerifiedRemoval, RemovingAFileThatIsNotThereSucceeds) {
    const TemporaryFolder folder;
    EXPECT_NO_THROW(ExclusivePublisher::removeFile(folder / "missing", testEnv()));
    fs::create_directory(folder / "inner");
    // Only a missing file counts as already removed; a folder at the path is an error and is not
    // deleted, even when empty.
    const auto error = testsupport::errorOf([&] { ExclusivePublisher::removeFile(folder / "inner", testEnv()); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->message(), "Could not remove " + (folder / "inner").string() + ": Is a directory");
    EXPECT_EQ(ExclusivePublisher::removalNameLength(), 58u);
}

// Whatever the test answers or throws, the file is disposed of only when it
// passes, and no removal folder is left beside it.
TEST(VerifiedRemoval, AFileIsDisposedOfOnlyWhenItPasses) {
    struct Case {
        const char* name;
        std::function<bool(const fs::path&)> matches;
        bool disposeFails;
        Removal expected;
        bool fileStays;
    };
    const std::vector<Case> cases = {
        {"passes", always(true), false, Removal::removed(), false},
        {"does not pass", always(false), false, Removal::notMatching(), true},
        {"test fails",
         [](const fs::path&) -> bool { throw AurenError::io("The test could not read it."); },
         false, Removal::failed("The test could not read it."), true},
        {"dispose fails", always(true), true, Removal::failed("The Trash is full."), true},
    };
    for (const auto& testCase : cases) {
        const TemporaryFolder folder;
        writeFile(folder / "file", "ours");
        std::vector<fs::path> disposed;
        // Throws before recording, so `disposed` holds a path only when disposal went ahead. In
        // the failing row the file has already been moved aside and has to be brought back.
        const auto dispose = [&](const fs::path& path) {
            if (testCase.disposeFails) throw AurenError::io("The Trash is full.");
            disposed.push_back(path);
            ExclusivePublisher::removeFile(path, testEnv());
        };
        // Without a token the removal folder gets a generated name, checked below by its prefix.
        const Removal removal =
            ExclusivePublisher::removeVerified(folder / "file", std::nullopt, testCase.matches, dispose, testEnv());
        EXPECT_EQ(removal, testCase.expected) << testCase.name;
        EXPECT_EQ(fs::exists(folder / "file"), testCase.fileStays) << testCase.name;
        if (testCase.fileStays) {
            EXPECT_EQ(readFile(folder / "file"), "ours") << testCase.name;
        }
        EXPECT_EQ(namesIn(folder.path()), testCase.fileStays ? std::vector<std::string>{"file"}
                                                             : std::vector<std::string>{})
            << testCase.name;
        if (!disposed.empty()) {
            // Disposed of from inside its own removal folder.
            EXPECT_EQ(disposed.front().filename(), "file");
            EXPECT_TRUE(disposed.front().parent_path().filename().string().starts_with(".auren-delete-"));
        }
    }
}

TEST(VerifiedRemoval, AMissingFileIsAbsentAndLeavesNoFolder) {
    const TemporaryFolder folder;
    bool asked = false;
    // Assigns and returns true in one step. If the test were consulted for a missing file, `asked`
    // would show it.
    const auto matches = [&](const fs::path&) { return asked = true; };
    EXPECT_EQ(ExclusivePublisher::removeVerified(folder / "missing", std::nullopt, matches, {}, testEnv()), Removal::absent());
    EXPECT_EQ(ExclusivePublisher::removeVerified(folder / "missing", std::string("token"), matches, {}, testEnv()),
              Removal::absent());
    EXPECT_FALSE(asked);
    EXPECT_TRUE(namesIn(folder.path()).empty());
}

TEST(VerifiedRemoval, ATokenNamingAnExistingFolderMovesNothing) {
    const TemporaryFolder folder;
    writeFile(folder / "file", "ours");
    fs::create_directory(folder / "taken");
    writeFile(folder / "taken" / "theirs", "theirs");

    // The token is the removal folder's name. A folder that already has that name is neither
    // reused nor emptied: creating it fails, and this happens before the file is moved.
    EXPECT_EQ(ExclusivePublisher::removeVerified(folder / "file", std::string("taken"), always(true), {}, testEnv()),
              Removal::failed("File exists"));
    EXPECT_EQ(readFile(folder / "file"), "ours");
    EXPECT_EQ(namesIn(folder / "taken"), std::vector<std::string>{"theirs"});
}

// A file that takes the path while ours is aside is never replaced: ours
// stays in the removal folder, and the result says where.
TEST(VerifiedRemoval, AFileTakingThePathMeanwhileKeepsOursAside) {
    const TemporaryFolder folder;
    writeFile(folder / "file", "ours");
    // Runs while our file is in the removal folder, so its path is free and writeFile creates a
    // second file there. Answering false then asks for a way back that is no longer open.
    const auto matches = [&](const fs::path&) {
        writeFile(folder / "file", "theirs");
        return false;
    };
    const Removal removal = ExclusivePublisher::removeVerified(folder / "file", std::string("aside"), matches, {}, testEnv());
    const std::string keptAt = (folder / "aside" / "file").string();
    EXPECT_EQ(removal, Removal::notMatching(keptAt));
    // isGone speaks of the path, not of the data: our file no longer has its old name, although
    // its content is still in the aside folder.
    EXPECT_TRUE(removal.isGone());
    EXPECT_EQ(readFile(folder / "file"), "theirs");
    EXPECT_EQ(readFile(keptAt), "ours");
}

// Where the file system has no exclusive rename, the file goes back by a
// second name, which never replaces either.
TEST(VerifiedRemoval, PuttingBackWithoutAnExclusiveRenameLinksTheFile) {
    const TemporaryFolder folder;
    writeFile(folder / "file", "ours");
    writeFile(folder / "other", "ours too");
    SystemEnv env;
    // Refuses a rename with any flag and lets a plain one through. Falling back to a plain rename
    // for the way back would replace a newcomer, whereas a hard link fails when the name exists.
    env.files.rename = [](int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
        if (flags != 0) {
            errno = EINVAL;
            return -1;
        }
        return FileSteps::systemRename(fromFolder, from, toFolder, to, flags);
    };

    EXPECT_EQ(ExclusivePublisher::removeVerified(folder / "file", std::nullopt, always(false), {}, env),
              Removal::notMatching());
    EXPECT_EQ(readFile(folder / "file"), "ours");
    // The second name in the removal folder is gone again, and so is the folder itself.
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"file", "other"}));

    // Takes the name while the file is aside, so the link fails as well. The file then stays under
    // the token's folder, and the result carries that path.
    const auto taking = [&](const fs::path&) {
        writeFile(folder / "other", "theirs");
        return false;
    };
    EXPECT_EQ(ExclusivePublisher::removeVerified(folder / "other", std::string("aside"), taking, {}, env),
              Removal::notMatching((folder / "aside" / "other").string()));
    EXPECT_EQ(readFile(folder / "other"), "theirs");
    EXPECT_EQ(readFile(folder / "aside" / "other"), "ours too");
}

TEST(VerifiedRemoval, OnlyTheIdenticalFileIsRemoved) {
    const TemporaryFolder folder;
    writeFile(folder / "file", "ours");
    const auto ours = FileIdentity::lookup(folder / "file");
    ASSERT_TRUE(ours.has_value());

    // A folder at the path: not the file, and nothing is touched.
    fs::create_directory(folder / "folder");
    writeFile(folder / "folder" / "inside", "kept");
    // The identity belongs to another path, and a folder has none of its own, so the answer is
    // notMatching and not an error.
    EXPECT_EQ(ExclusivePublisher::removeIfIdentical(folder / "folder", *ours, testEnv()), Removal::notMatching());
    EXPECT_EQ(readFile(folder / "folder" / "inside"), "kept");

    // Another file under the same name (a new inode while ours is still open).
    writeFile(folder / "swapped", "first");
    // The open descriptor keeps the first file's inode in use. Without it the file system could
    // give the same number to the new file, and the two would differ by birth time alone.
    const int held = ::open((folder / "swapped").c_str(), O_RDONLY | O_CLOEXEC);
    const auto first = FileIdentity::lookup(folder / "swapped");
    ASSERT_TRUE(first.has_value());
    fs::remove(folder / "swapped");
    writeFile(folder / "swapped", "second");
    EXPECT_EQ(ExclusivePublisher::removeIfIdentical(folder / "swapped", *first, testEnv()), Removal::notMatching());
    EXPECT_EQ(readFile(folder / "swapped"), "second");
    ::close(held);

    EXPECT_EQ(ExclusivePublisher::removeIfIdentical(folder / "missing", *ours, testEnv()), Removal::absent());
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"file", "folder", "swapped"}));

    // Comes last because it uses up the file; the refusals above had to leave it in place.
    EXPECT_EQ(ExclusivePublisher::removeIfIdentical(folder / "file", *ours, testEnv()), Removal::removed());
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"folder", "swapped"}));
}

// The file is checked again once it is aside: one swapped in between the
// first look and the move is put back, not removed.
TEST(VerifiedRemoval, AFileSwappedBeforeTheMoveIsPutBack) {
    const TemporaryFolder folder;
    writeFile(folder / "file", "ours");
    const auto ours = FileIdentity::lookup(folder / "file");
    ASSERT_TRUE(ours.has_value());
    SystemEnv env;
    bool swapped = false;
    // The removal folder is created after the first look and before the move, so this step is the
    // place for a swap between the two. The flag limits it to one swap; a second would move
    // "theirs" over "kept".
    env.files.makeFolder = [&](int parent, const char* name, mode_t mode) {
        if (!swapped) {
            swapped = true;
            fs::rename(folder / "file", folder / "kept");
            writeFile(folder / "file", "theirs");
        }
        return FileSteps::systemMakeFolder(parent, name, mode);
    };
    // The first look saw our file and let the removal begin, so only the second check, made on the
    // file now aside, can tell the two apart. No path is reported because the way back was free.
    EXPECT_EQ(ExclusivePublisher::removeIfIdentical(folder / "file", *ours, env),
              Removal::notMatching());
    EXPECT_EQ(readFile(folder / "file"), "theirs");
    EXPECT_EQ(readFile(folder / "kept"), "ours");
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"file", "kept"}));
}

}  // namespace VerifiedRemovalTests
}  // namespace auren

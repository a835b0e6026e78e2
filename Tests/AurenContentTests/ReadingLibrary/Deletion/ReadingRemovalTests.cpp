/*
 * Checks ReadingLibrary::removePartial, which removes a partly written output only while the path
 * still holds the file whose identity was recorded. The Folder fixture writes such a file and
 * records its identity, a test then replaces the file or blocks the removal, and the report is
 * compared as text along with what remains on disk.
 */
#include "AurenContent/ReadingLibrary/Deletion/ReadingRemoval.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "AurenCore/Base/AurenError.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace ReadingRemovalTests {

namespace fs = std::filesystem;
using ReadingLibrary::RemovalReport;
using testsupport::readFile;
using testsupport::TemporaryFolder;
using testsupport::writeFile;

// An output folder with the partly written file a reading recorded.
struct Folder {
    TemporaryFolder root;
    std::string base = fs::canonical(root.path()).string();
    std::string output = base + "/Moby Dick.m4a";
    // Names the folder used during removal, beside the output. It is fixed so that a test can
    // occupy it beforehand or check that it is gone.
    std::string token = ".auren-delete-0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0.partial";
    ExclusivePublisher::FileIdentity written;

    Folder() {
        writeFile(output, "the first parts");
        // Taken right after writing, so it describes this very file and not whatever later appears
        // at the same path.
        written = *ExclusivePublisher::FileIdentity::lookup(output);
    }
    RemovalReport remove(const ExclusivePublisher::DisposeStep& dispose = {}) const {
        // An empty dispose step leaves the disposal to removePartial itself.
        return ReadingLibrary::removePartial(SystemEnv::system(), {output, written, token, dispose});
    }
};

std::string shown(const RemovalReport& report) {
    return "problem " + report.problem.value_or("none") + ", aside " + report.aside.value_or("none");
}

TEST(ReadingRemoval, APartlyWrittenOutputIsRemovedOnlyWhileItIsTheRecordedFile) {
    const struct {
        const char* name;
        std::function<void(Folder&)> setUp;
        // What is left at the output path afterwards; empty: nothing.
        std::string left;
    } cases[] = {
        {"the file being written", [](Folder&) {}, ""},
        {"nothing there any more", [](Folder& f) { fs::remove(f.output); }, ""},
        {"another file put in its place",
         [](Folder& f) {
             // Kept under another name, so that the new file cannot reuse its inode.
             fs::rename(f.output, f.base + "/moved away");
             // The path is the same but the identity is not, so the new file must survive with its
             // bytes.
             writeFile(f.output, "the user's own recording");
         },
         "the user's own recording"},
        {"a folder in its place",
         [](Folder& f) {
             fs::rename(f.output, f.base + "/moved away");
             fs::create_directory(f.output);
             writeFile(f.output + "/inside", "x");
         },
         "folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        c.setUp(folder);

        // A missing or replaced file is no failure: there is nothing of the reading's left to
        // remove, so each case reports neither problem nor aside.
        EXPECT_EQ(shown(folder.remove()), shown(RemovalReport{}));

        // Uses symlink_status so that a dangling link left at the path would also count as
        // something there.
        if (c.left.empty()) EXPECT_FALSE(fs::exists(fs::symlink_status(folder.output)));
        else if (c.left == "folder") EXPECT_TRUE(fs::exists(folder.output + "/inside"));
        else EXPECT_EQ(readFile(folder.output), c.left);
        EXPECT_FALSE(fs::exists(folder.base + "/" + folder.token));
    }
}

TEST(ReadingRemoval, APartlyWrittenOutputThatCannotBeRemovedIsPutBack) {
    const struct {
        const char* name;
        std::function<void(Folder&)> setUp;
        ExclusivePublisher::DisposeStep dispose;
        std::string problem;
    } cases[] = {
        {"its removal folder is taken",
         [](Folder& f) {
             // The folder name is already in use and the folder is not empty, so the removal
             // cannot set up its own.
             fs::create_directory(f.base + "/" + f.token);
             writeFile(f.base + "/" + f.token + "/other", "x");
         },
         {}, "The partly written Moby Dick.m4a could not be removed: File exists."},
        {"disposing of it fails", [](Folder&) {},
         [](const fs::path&) { throw AurenError::io("The disk is read-only."); },
         "The partly written Moby Dick.m4a could not be removed: The disk is read-only."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        c.setUp(folder);

        EXPECT_EQ(shown(folder.remove(c.dispose)), shown(RemovalReport{c.problem, std::nullopt}));
        // Whichever step fails, the file must be at its output path with its bytes unchanged, and
        // no aside is reported.
        EXPECT_EQ(readFile(folder.output), "the first parts");
    }
}

}  // namespace ReadingRemovalTests
}  // namespace auren

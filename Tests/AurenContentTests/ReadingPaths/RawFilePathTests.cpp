/*
 * Checks path handling that works on the bytes as given and keeps the spelling of accents. Text is
 * first made absolute and standardised, and a bound volume override then maps the path just before
 * the system sees it. Listing, making and resolving folders are tried on real temporary folders.
 * Their root is made canonical first, because results that pass through the file system come back
 * without links and would not match otherwise.
 */
#include "AurenContent/ReadingPaths/RawFilePath.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "AurenContent/ReadingPaths/ReadingOverrides.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace RawFilePathTests {

namespace fs = std::filesystem;
using testsupport::TemporaryFolder;

// Changes the current directory for one test and puts it back.
class CurrentFolder {
public:
    // The old folder is saved in the initialiser, before the body changes it. The setting belongs
    // to the whole process, so without the way back later tests would resolve relative paths
    // elsewhere.
    explicit CurrentFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
    ~CurrentFolder() { fs::current_path(previous_); }

private:
    fs::path previous_;
};

TEST(RawFilePath, StandardisingKeepsEverySpellingAndResolvesOnlyAnExistingUpwardStep) {
    TemporaryFolder folder;
    const std::string root = fs::canonical(folder.path()).string();
    fs::create_directories(root + "/notes");
    // The two spellings look alike but differ in bytes; one path below holds both, to show that
    // neither is turned into the other.
    const std::string decomposed = "Cafe\xCC\x81";  // "Café" with a combining accent
    const std::string composed = "Caf\xC3\xA9";
    // An upward step is resolved only when the folder before it exists: notes/.. goes, missing/..
    // stays. A byte that is not UTF-8 becomes the three bytes of U+FFFD. The literals there are
    // split because "b" would otherwise be read as another hex digit.
    const std::pair<std::string, std::string> cases[] = {
        {"/", "/"},
        {"", "/"},
        {"///", "/"},
        {"/a//b/", "/a/b"},
        {"/a/./b/./", "/a/b"},
        {"/a/" + decomposed + "/" + composed, "/a/" + decomposed + "/" + composed},
        {"/a/b:c", "/a/b:c"},
        {root + "/notes/../x.m4a", root + "/x.m4a"},
        {root + "/missing/../x.m4a", root + "/missing/../x.m4a"},
        {"/a/\xFF" "b", "/a/\xEF\xBF\xBD" "b"},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(RawFilePath::standardized(path), expected) << path;
}

TEST(RawFilePath, ATypedPathIsMadeAbsoluteUnderTheCurrentFolderOrTheHomeFolder) {
    TemporaryFolder folder;
    const std::string root = fs::canonical(folder.path()).string();
    fs::create_directories(root + "/notes");
    // Declared after the temporary folder and so destroyed before it: the process has left the
    // folder by the time its owner goes.
    const CurrentFolder inside(root);
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    const std::string homeFolder = RawFilePath::standardized(home);
    // Only a lone "~" or "~/" means the home folder here. A tilde with an unknown user name stays
    // an ordinary name under the current folder. If home is "/", it is dropped from the expected
    // text to avoid a double slash.
    const std::pair<std::string, std::string> cases[] = {
        {"notes/../x.m4a", root + "/x.m4a"},
        {"gone/../x.m4a", root + "/gone/../x.m4a"},
        {"./x", root + "/x"},
        {"x/", root + "/x"},
        {"~/Books//B.m4a", (homeFolder == "/" ? "" : homeFolder) + "/Books/B.m4a"},
        {"~", homeFolder},
        {"~no-such-user-here/B.m4a", root + "/~no-such-user-here/B.m4a"},
    };
    for (const auto& [typed, expected] : cases) EXPECT_EQ(RawFilePath::url(typed), expected) << typed;
}

TEST(RawFilePath, TheVolumeOverrideMapsEveryPathBeforeTheSystemSeesIt) {
    TemporaryFolder folder;
    const std::string root = fs::canonical(folder.path()).string();
    fs::create_directories(root + "/volume/Books");
    EXPECT_EQ(RawFilePath::system("/Books"), "/Books");
    EXPECT_FALSE(RawFilePath::isDirectory("/Books-not-here"));
    {
        // The lambda refers to root, which is declared earlier and so outlives the Scope that may
        // call it.
        const ReadingOverrides::Scope onVolume({.volume = [&](const std::string& path) { return root + "/volume" + path; }});
        EXPECT_EQ(RawFilePath::system("/Books"), root + "/volume/Books");
        // The answer is about the mapped folder made above, so no /Books is needed at the top of
        // the real disk.
        EXPECT_TRUE(RawFilePath::isDirectory("/Books"));
        {
            // An inner Scope replaces the outer one as a whole: its empty overrides mean no
            // mapping, not a fall back to the outer mapping, which returns when the block ends.
            const ReadingOverrides::Scope inner({});
            EXPECT_EQ(RawFilePath::system("/Books"), "/Books");
        }
        EXPECT_EQ(RawFilePath::system("/Books"), root + "/volume/Books");
    }
    EXPECT_EQ(RawFilePath::system("/Books"), "/Books");
}

TEST(RawFilePath, AListingSkipsNamesThatAreNotUTF8AndAMissingFolderHasNone) {
    TemporaryFolder folder;
    const std::string root = fs::canonical(folder.path()).string();
    testsupport::writeFile(root + "/a.txt", "a");
    testsupport::writeFile(root + "/Caf\xC3\xA9", "b");
    testsupport::writeFile(root + "/bad\xFF", "c");
    fs::create_directories(root + "/sub");
    std::optional<std::vector<std::string>> names = RawFilePath::names(root);
    ASSERT_TRUE(names);
    // A listing has no fixed order. Sorting is by bytes, so the capital C comes before the small
    // letters.
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, (std::vector<std::string>{"Caf\xC3\xA9", "a.txt", "sub"}));
    // No value means that the folder could not be listed, because it is missing or is a file; an
    // empty folder would be a different answer.
    EXPECT_FALSE(RawFilePath::names(root + "/missing"));
    EXPECT_FALSE(RawFilePath::names(root + "/a.txt"));
}

TEST(RawFilePath, MakingFoldersCreatesOnlyWhatIsMissingAsPrivateFolders) {
    TemporaryFolder folder;
    const std::string root = fs::canonical(folder.path()).string();
    // The mode set next differs from the private 0700, so a change to this existing folder would
    // show.
    fs::create_directories(root + "/kept");
    ::chmod((root + "/kept").c_str(), 0750);
    std::vector<std::string> made;
    FileSteps files;
    // Does the real work and notes only the folders that were really made; a call that fails
    // because the folder exists would not be listed.
    files.makeFolder = [&](int at, const char* name, mode_t mode) {
        const int result = FileSteps::systemMakeFolder(at, name, mode);
        if (result == 0) made.emplace_back(name);
        return result;
    };
    RawFilePath::makeFolders(files, root + "/kept/a/b");
    // Parents come before children, and kept, which was already there, is not among them.
    EXPECT_EQ(made, (std::vector<std::string>{root + "/kept/a", root + "/kept/a/b"}));
    EXPECT_EQ(testsupport::permissionsOf(root + "/kept") & 0777, 0750u);
    EXPECT_EQ(testsupport::permissionsOf(root + "/kept/a") & 0777, 0700u);
    EXPECT_TRUE(RawFilePath::isDirectory(root + "/kept/a/b"));
}

TEST(RawFilePath, ResolvingAFolderKeepsTheFilesOwnNameAndLink) {
    TemporaryFolder folder;
    const std::string root = fs::canonical(folder.path()).string();
    fs::create_directories(root + "/real");
    fs::create_directory_symlink(root + "/real", root + "/link");
    // The file is itself a link to something missing. It must come back under its own name, since
    // only the folder part is resolved.
    fs::create_symlink(root + "/elsewhere.m4a", root + "/real/out.m4a");
    EXPECT_EQ(RawFilePath::resolvingFolder(root + "/link/out.m4a"), root + "/real/out.m4a");
    EXPECT_EQ(RawFilePath::resolvingFolder(root + "/link//Caf\xC3\xA9.m4a"), root + "/real/Caf\xC3\xA9.m4a");
    // With no folder to resolve, the path is only standardised, and this is not an error.
    EXPECT_EQ(RawFilePath::resolvingFolder(root + "/missing/./x.m4a"), root + "/missing/x.m4a");
}

}  // namespace RawFilePathTests
}  // namespace auren

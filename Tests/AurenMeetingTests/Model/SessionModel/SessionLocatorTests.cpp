/*
 * Checks how typed text becomes a session folder. SessionLocator::resolve must find an existing
 * folder or throw, while resolveFolder looks up an ID but passes other text through as a path
 * without asking the disk. The tests build a LocatorRoot, run arguments against it and compare the
 * resulting path or the whole error, so the wording of messages is held fixed too. Later tests put
 * files, links and a locked folder in the way to show which disk entry gets examined.
 */
#include "AurenMeeting/Model/SessionModel/SessionLocator.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Text/ShownInput.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace SessionLocatorTests {

using namespace testsupport;
namespace fs = std::filesystem;

const std::string notASession = " is not a session: give the path to a .auren folder or a session ID.";

// Shifts ASCII capitals only, so 'F' becomes 'f' while digits and hyphens stay as they are,
// whatever the locale.
std::string lowered(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// A sessions root (its real path, links resolved) holding one session folder.
struct LocatorRoot {
    // Members are initialised in declaration order: root is built from temporary, and session from
    // root and id, so this order must stay.
    TemporaryFolder temporary;
    // canonical needs a path that exists, so it is applied to the temporary folder and the last
    // name is appended afterwards; Sessions itself is made in the constructor.
    fs::path root = fs::canonical(temporary.path()) / "Sessions";
    std::string id = newUUIDString();
    fs::path session = root / (id + ".auren");

    LocatorRoot() { fs::create_directories(session); }
};

TEST(SessionLocator, AnIDOrAPathFindsTheSessionFolder) {
    LocatorRoot fixture;
    const std::string id = fixture.id;
    const std::string folder = fixture.session.string();
    // HOME is handed in and points at the sessions root, so "~/ID.auren" must land on the
    // fixture's folder whatever the real home is.
    const Environment home{{"HOME", fixture.root.string()}};
    // The folder x is never created, so root/./x/../ID.auren can reach root/ID.auren only if the
    // dot parts are folded as text before the disk is asked.
    const std::pair<std::string, std::string> cases[] = {
        {id, "bare ID"},
        {" " + id + "\n", "blanks and a line break around it"},
        {"\t" + lowered(id) + " ", "lower-case ID"},
        {"\u00A0" + id + "\u2028", "other Unicode white space"},
        {folder, "absolute path"},
        {folder + "/", "trailing slash"},
        {folder + "//", "trailing slashes"},
        {fixture.root.string() + "/./x/../" + id + ".auren", "dot components"},
        {"~/" + id + ".auren", "tilde for HOME"},
        {"  ~/" + id + ".auren/ ", "tilde, slash and blanks"},
    };
    for (const auto& [argument, name] : cases) {
        // fs::path counts a trailing slash as an empty last element, so equality also proves that
        // the slashes were dropped.
        EXPECT_EQ(SessionLocator::resolve(argument, fixture.root, home), fixture.session) << name;
    }
}

TEST(SessionLocator, ArgumentsThatNameNoSessionAreRefusedWithTheirSentence) {
    LocatorRoot fixture;
    const std::string other = newUUIDString();
    const std::string cwd = fs::current_path().string();
    // The slash stays in the expected text: the message about an unknown ID quotes the root as it
    // was passed, not a tidied form.
    const fs::path rootAsPassed = fixture.root.string() + "/";
    // Text of nothing but white space counts as empty. An unknown ID is reported in its usual
    // spelling even when typed in lower case, and other text is quoted without its outer blanks.
    // The ".auren" ending is case-sensitive and needs a name before it. A path ending in "/.." is
    // judged after folding, which leaves the root without that ending, but is quoted as typed. An
    // unknown user after a tilde leaves the text as an ordinary relative path.
    const struct {
        std::string argument;
        std::string message;
    } cases[] = {
        {"", "Name a session: the path to its .auren folder or its session ID."},
        {" \t\n\u00A0\u3000", "Name a session: the path to its .auren folder or its session ID."},
        {" " + lowered(other) + "\n",
         "There is no session " + other + " in " + rootAsPassed.string() +
             ". Give the path to its .auren folder instead."},
        {" standup ", "standup" + notASession},
        {"./" + fixture.id, "./" + fixture.id + notASession},
        {fixture.id + ".AUREN", fixture.id + ".AUREN" + notASession},
        // A long argument is quoted by its first 80 characters.
        {fixture.session.string() + "/../" + fixture.id + ".Auren",
         shownInput(fixture.session.string() + "/../" + fixture.id + ".Auren") + notASession},
        {".auren", ".auren" + notASession},
        {fixture.root.string() + "/.auren", fixture.root.string() + "/.auren" + notASession},
        {fixture.session.string() + "/..", shownInput(fixture.session.string() + "/..") + notASession},
        // Without a slash, a folder name is relative to the current folder, not to the root.
        {fixture.id + ".auren", "There is no session folder at " + cwd + "/" + fixture.id + ".auren."},
        {"~no-such-user-for-murmel/" + fixture.id + ".auren",
         "There is no session folder at " + cwd + "/~no-such-user-for-murmel/" + fixture.id + ".auren."},
        {fixture.root.string() + "/" + other + ".auren/",
         "There is no session folder at " + fixture.root.string() + "/" + other + ".auren."},
    };
    for (const auto& [argument, message] : cases) {
        EXPECT_EQ(errorOf([&] { SessionLocator::resolve(argument, rootAsPassed); }),
                  AurenError::invalidInput(message))
            << argument;
    }
}

TEST(SessionLocator, AFolderArgumentLooksUpAnIDAndTakesAnyOtherTextAsAPathUnseen) {
    LocatorRoot fixture;
    const Environment home{{"HOME", fixture.root.string()}};
    const std::string cwd = fs::current_path().string();
    // Only text that is wholly an ID is looked up; "./" before it or ".auren" after it makes it a
    // path under the current folder. Folding "Notes/./x/.." must give "Notes" without a slash,
    // where lexically_normal alone would leave "Notes/".
    const std::pair<std::string, fs::path> cases[] = {
        {fixture.id, fixture.session},
        {" " + lowered(fixture.id) + "\n", fixture.session},
        // Not looked at: no ".auren" ending is asked for, and nothing need be there.
        {"~/Notes/./x/..", fixture.root / "Notes"},
        {"plain", cwd + "/plain"},
        {fixture.id + ".auren/", cwd + "/" + fixture.id + ".auren"},
        {"./" + fixture.id, cwd + "/" + fixture.id},
    };
    for (const auto& [argument, folder] : cases) {
        EXPECT_EQ(SessionLocator::resolveFolder(argument, fixture.root, home), folder) << argument;
    }
    const std::string other = newUUIDString();
    // An ID still has to exist here, because it is turned into a path by finding its folder.
    EXPECT_EQ(errorOf([&] { SessionLocator::resolveFolder(other, fixture.root, home); }),
              AurenError::invalidInput("There is no session " + other + " in " + fixture.root.string() +
                                       ". Give the path to its .auren folder instead."));
}

TEST(SessionLocator, TildeWithAUserNameTakesThatUsersHome) {
    passwd entry{};
    passwd* found = nullptr;
    // The strings that the password entry points to live in this buffer, so it must outlast the
    // reads of pw_name and pw_dir below.
    std::vector<char> buffer(16384);
    // getpwuid_r returns 0 with a null result when the user simply has no entry, so both outcomes
    // are checked.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        GTEST_SKIP() << "no password entry for this user";
    }
    const std::string user = found->pw_name;
    const fs::path home = fs::path(found->pw_dir).lexically_normal();
    // A fresh ID cannot already be in the real home, so the lookup fails and its message reveals
    // which folder was searched.
    const std::string name = newUUIDString() + ".auren";
    LocatorRoot fixture;
    // The environment is empty, so the home can only come from the password entry and not from
    // HOME.
    EXPECT_EQ(errorOf([&] { SessionLocator::resolve("~" + user + "/" + name, fixture.root, {}); }),
              AurenError::invalidInput("There is no session folder at " + (home / name).string() + "."));
}

TEST(SessionLocator, EntriesThatAreNoFolderAreRefusedByIDAndByPath) {
    LocatorRoot fixture;
    const std::string fileID = newUUIDString();
    const std::string linkID = newUUIDString();
    const std::string danglingID = newUUIDString();
    const fs::path file = fixture.root / (fileID + ".auren");
    const fs::path link = fixture.root / (linkID + ".auren");
    const fs::path dangling = fixture.root / (danglingID + ".auren");
    writeFile(file, "not a folder");
    // A link to a real session folder is still refused: only the folder itself counts.
    fs::create_directory_symlink(fixture.session, link);
    // The target is never created. The expected message still calls this a symbolic link, so the
    // entry itself is examined rather than what it points to.
    fs::create_symlink(fixture.root / "gone", dangling);
    const fs::path underFile = file / (newUUIDString() + ".auren");
    // The wording depends on whether an ID or a path was given. The row with a slash after the
    // link matters because the system follows a link written that way; the slash has to go before
    // the entry is examined.
    const struct {
        std::string argument;
        std::string message;
    } cases[] = {
        {fileID, file.string() + " is not a session folder."},
        {file.string(), file.string() + " is not a folder."},
        {linkID, link.string() + " is a symbolic link, not a session folder."},
        {link.string() + "/", link.string() + " is a symbolic link; give the session folder itself."},
        {danglingID, dangling.string() + " is a symbolic link, not a session folder."},
        {dangling.string(), dangling.string() + " is a symbolic link; give the session folder itself."},
        // A file where a parent folder should be: nothing there, not an I/O error.
        {underFile.string(), "There is no session folder at " + underFile.string() + "."},
    };
    for (const auto& [argument, message] : cases) {
        EXPECT_EQ(errorOf([&] { SessionLocator::resolve(argument, fixture.root); }),
                  AurenError::invalidInput(message))
            << argument;
    }
    // A refused lookup leaves the file and the link as they were.
    EXPECT_EQ(readFile(file), "not a folder");
    EXPECT_EQ(fs::read_symlink(link), fixture.session);
}

TEST(SessionLocator, LinkedParentFoldersAreFollowed) {
    LocatorRoot fixture;
    const fs::path linkedRoot = fixture.temporary.path() / "linked";
    fs::create_directory_symlink(fixture.root, linkedRoot);
    const fs::path throughLink = linkedRoot / (fixture.id + ".auren");
    // The link in the parent is followed to find the folder, but the result keeps the path as
    // given instead of the real one.
    EXPECT_EQ(SessionLocator::resolve(fixture.id, linkedRoot), throughLink);
    EXPECT_EQ(SessionLocator::resolve(throughLink.string(), fixture.root), throughLink);
}

TEST(SessionLocator, AParentWithoutSearchPermissionIsAnIOError) {
    // The superuser passes permission checks on folders, so the error could not be provoked.
    if (::geteuid() == 0) GTEST_SKIP() << "root searches every folder";
    LocatorRoot fixture;
    // Mode 0600 takes away the search bit: the folder can be listed, but looking up a name inside
    // it fails.
    ASSERT_EQ(::chmod(fixture.root.c_str(), 0600), 0);
    const auto ioError = AurenError::io("Cannot look at " + fixture.session.string() + ": Permission denied.");
    // Both errors are collected first and compared after the mode is put back, since entries in a
    // folder without search permission cannot be removed at clean-up.
    const auto byID = errorOf([&] { SessionLocator::resolve(fixture.id, fixture.root); });
    const auto byPath = errorOf([&] { SessionLocator::resolve(fixture.session.string(), fixture.root); });
    ::chmod(fixture.root.c_str(), 0700);
    EXPECT_EQ(byID, ioError);
    EXPECT_EQ(byPath, ioError);
}

}  // namespace SessionLocatorTests
}  // namespace auren

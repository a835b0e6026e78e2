/*
 * Exercises copying an open file into a private folder under a sharing root, and sweeping
 * leftovers from that root. A test builds a Sharing fixture, gets the root from sharingRoot and
 * this process's folder from sharingFolder, then runs copyForSharing or sweepSharingFolders and
 * looks at what is on disk. Failures are forced by replacing functions in a SystemEnv or a
 * SharingCopySteps, and the sweep is tried against real helper processes. The paths nest as root,
 * then "<pid>-<start>", then a UUID folder, then the copy.
 */
#include "AurenContent/ReadingLibrary/Sharing/ReadingSharing.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "AurenContent/ReadingLocks/ReadingOutputReservation.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "ReadingLocks/ReadingLockProbe.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace ReadingSharingTests {

namespace fs = std::filesystem;
using ReadingLibrary::SharingCopy;
using ReadingLibrary::SharingCopySteps;
using testsupport::readFile;
using testsupport::ReadingLockProbe;
using testsupport::TemporaryFolder;
using testsupport::thrownMessage;
using testsupport::writeFile;

// A reading's audio book opened for sharing, and a sharing root in a
// private temporary folder of its own.
struct Sharing {
    TemporaryFolder root;
    // Canonical, because the root's path is later compared as text and the temporary folder may
    // itself be reached through a link. The members below are initialized from this one, so their
    // order matters.
    std::string base = fs::canonical(root.path()).string();
    Environment environment{{"HOME", base}, {"XDG_CACHE_HOME", base + "/cache"}};
    SystemEnv env = SystemEnv::system();
    std::string output = base + "/Moby Dick.m4a";
    std::string bytes;
    UniqueFD source;
    // Where sharingRoot puts the root.
    std::string rootPath = base + "/cache/Auren/tmp/Murmel Share";

    // The pattern repeats after 251 bytes (0, 131, 11, ...), which no power-of-two block size
    // divides evenly, so a block copied twice or to the wrong place changes the content. The 17
    // extra bytes leave a short last piece.
    explicit Sharing(std::size_t size = 3 * 1'048'576 + 17) {
        bytes.resize(size);
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131) % 251);
        writeFile(output, bytes);
        source = UniqueFD(::open(output.c_str(), O_RDONLY | O_CLOEXEC));
    }
    std::string shareRoot() const { return ReadingLibrary::sharingRoot(environment, env); }
    // The copy borrows the descriptor, so this Sharing must outlive it. The folder comes from
    // rootPath and not from shareRoot(), which throws when the root is refused.
    SharingCopy copy(const SharingCopySteps& steps = {}) const {
        return SharingCopy{source.get(), "Moby Dick.m4a", ReadingLibrary::sharingFolder(rootPath), steps};
    }
};

// Uses lstat so that a link is judged as itself and not by its target. The mask keeps the
// permission, setuid, setgid and sticky bits and drops the file type.
mode_t modeOf(const std::string& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status.st_mode & 07777;
}

// Both fast ways report that they are not supported here, which makes copyForSharing fall back to
// reading and writing. An error such as EIO ends the copy instead, as the failure cases below
// show.
SharingCopySteps byteCopySteps() {
    SharingCopySteps steps;
    steps.clone = [](int, int) {
        errno = EOPNOTSUPP;
        return -1;
    };
    steps.copyRange = [](int, off_t*, int, off_t*, std::size_t) -> ssize_t {
        errno = EXDEV;
        return -1;
    };
    return steps;
}

TEST(ReadingSharing, TheCopyHasTheSameBytesInAPrivateFolderOfThisProcess) {
    const struct {
        const char* name;
        SharingCopySteps steps;
    } roads[] = {
        {"the system's clone or kernel copy", SharingCopySteps{}},
        {"read and written", byteCopySteps()},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        Sharing sharing;
        // The caller's descriptor may have been read from already.
        char skipped[5];
        // Leaves the descriptor's offset at 5. A copy that started from the current offset would
        // lack the first five bytes and fail the comparison below.
        ASSERT_EQ(::read(sharing.source.get(), skipped, sizeof skipped), 5);
        const std::string root = sharing.shareRoot();
        EXPECT_EQ(root, sharing.rootPath);

        const std::string copy = ReadingLibrary::copyForSharing(sharing.env, sharing.copy(road.steps));
        // A second copy from the same descriptor shows that the first did not use it up, and that
        // equal names do not collide because the UUID folders differ.
        const std::string again = ReadingLibrary::copyForSharing(sharing.env, sharing.copy(road.steps));

        EXPECT_EQ(readFile(copy), sharing.bytes);
        EXPECT_EQ(readFile(again), sharing.bytes);
        const fs::path folder = fs::path(copy).parent_path();
        EXPECT_EQ(fs::path(copy).filename(), "Moby Dick.m4a");
        EXPECT_NE(folder, fs::path(again).parent_path());
        EXPECT_TRUE(UUID::parse(folder.filename().string()));
        // Parsing and printing the name again must give the same text, so the folder has to be
        // spelled in the canonical form and not just be parseable.
        EXPECT_EQ(folder.filename().string(), UUID::parse(folder.filename().string())->uuidString());
        EXPECT_EQ(folder.parent_path(), ReadingLibrary::sharingFolder(root));
        // The start time stands beside the pid because pids are reused: a later process with the
        // same pid gets another folder name.
        EXPECT_EQ(folder.parent_path().filename(),
                  std::to_string(::getpid()) + "-" +
                      std::to_string(*ReadingOutputReservation::processStart(::getpid())));
        EXPECT_EQ(modeOf(root), 0700);
        EXPECT_EQ(modeOf(folder.parent_path()), 0700);
        EXPECT_EQ(modeOf(folder), 0700);
        EXPECT_EQ(modeOf(copy), 0600);
    }
}

TEST(ReadingSharing, ACopyThatFailsLeavesNoFolderBehind) {
    const struct {
        const char* name;
        std::function<void(SystemEnv&, SharingCopySteps&)> fault;
        std::string message;
    } cases[] = {
        {"the new file cannot be made",
         [](SystemEnv& env, SharingCopySteps&) {
             env.files.open = [](int folder, const char* name, int flags, mode_t mode) {
                 // Opens without O_CREAT still reach the system, so folders can be opened and the
                 // failure falls on the creation of a file.
                 if ((flags & O_CREAT) != 0) {
                     errno = EACCES;
                     return -1;
                 }
                 return FileSteps::systemOpen(folder, name, flags, mode);
             };
         },
         "Could not copy Moby Dick.m4a: Permission denied"},
        {"the kernel copy fails half way",
         [](SystemEnv&, SharingCopySteps& steps) {
             steps.clone = [](int, int) {
                 errno = EOPNOTSUPP;
                 return -1;
             };
             // The counter lives in the closure, hence mutable. The first call really copies data,
             // so there is a file with content to clean up when the second call fails.
             steps.copyRange = [calls = 0](int source, off_t* in, int destination, off_t* out,
                                           std::size_t count) mutable -> ssize_t {
                 if (++calls == 1) return SharingCopySteps::systemCopyRange(source, in, destination, out, count);
                 errno = EIO;
                 return -1;
             };
         },
         "Could not copy Moby Dick.m4a: Input/output error"},
        {"a write fails",
         [](SystemEnv& env, SharingCopySteps& steps) {
             // Without these steps a clone or kernel copy could finish the job and the failing
             // write would not be reached.
             steps = byteCopySteps();
             env.files.write = [](int, const void*, std::size_t) -> ssize_t {
                 errno = ENOSPC;
                 return -1;
             };
         },
         "Could not copy Moby Dick.m4a: No space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sharing sharing;
        const std::string folder = ReadingLibrary::sharingFolder(sharing.shareRoot());
        SystemEnv env = sharing.env;
        SharingCopySteps steps;
        c.fault(env, steps);

        EXPECT_EQ(thrownMessage([&] { ReadingLibrary::copyForSharing(env, sharing.copy(steps)); }), c.message);
        // The cleanup stops at the UUID folder: this process's own folder stays, but must be
        // empty.
        EXPECT_TRUE(fs::is_directory(folder));
        EXPECT_TRUE(fs::is_empty(folder));
    }
}

TEST(ReadingSharing, ANameThatIsNotOneFileNameIsRefused) {
    Sharing sharing;
    const std::string folder = ReadingLibrary::sharingFolder(sharing.shareRoot());
    // These either lead out of the target folder, lead into a subfolder, or name no file. The
    // empty name gives the message "Could not copy : it is not a file name."
    for (const std::string name : {"../Moby Dick.m4a", "", "..", "Books/Moby Dick.m4a"}) {
        SharingCopy copy = sharing.copy();
        copy.name = name;
        EXPECT_EQ(thrownMessage([&] { ReadingLibrary::copyForSharing(sharing.env, copy); }),
                  "Could not copy " + name + ": it is not a file name.");
    }
    // The name is checked before anything is created, so even this process's folder must be
    // missing.
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(fs::exists(fs::path(folder).parent_path().parent_path() / "Moby Dick.m4a"));
}

// A sharing root that is not this user's own folder is never used: the
// stranger's folder "1-2" in it would otherwise be swept.
TEST(ReadingSharing, ARootThatIsNotOursIsRefused) {
    const struct {
        const char* name;
        // Gives the folder whose content must stay as it is.
        std::function<std::string(Sharing&, SystemEnv&, const std::string& root)> setUp;
        std::string refusal;
    } cases[] = {
        {"another user's folder",
         [](Sharing&, SystemEnv& env, const std::string& root) {
             // Changing a folder's owner needs privileges, so the test changes who the process
             // claims to be: with the effective user one higher, the real root seems to be someone
             // else's.
             const uid_t other = ::geteuid() + 1;
             env.effectiveUser = [other] { return other; };
             return root;
         },
         "belongs to another user."},
        {"a link to a folder elsewhere",
         [](Sharing& s, SystemEnv&, const std::string& root) {
             // The content is moved out first because fs::remove deletes a folder only when it is
             // empty. The link then takes the root's place, and the moved folder is the one that
             // must survive.
             const std::string elsewhere = s.base + "/elsewhere";
             fs::create_directory(elsewhere);
             fs::rename(root + "/1-2", elsewhere + "/1-2");
             fs::remove(root);
             fs::create_directory_symlink(elsewhere, root);
             return elsewhere;
         },
         "is not a folder."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sharing sharing;
        const std::string root = sharing.shareRoot();
        // The name has the "<pid>-<start>" form but matches no running process, so a sweep that
        // accepted this root would delete it.
        fs::create_directories(root + "/1-2");
        SystemEnv env = sharing.env;
        const std::string kept = c.setUp(sharing, env, root);
        const std::string refusal = "The sharing folder " + root + " " + c.refusal;

        EXPECT_EQ(thrownMessage([&] { ReadingLibrary::sharingRoot(sharing.environment, env); }), refusal);
        EXPECT_EQ(thrownMessage([&] { ReadingLibrary::copyForSharing(env, sharing.copy()); }), refusal);
        // Unlike the two calls above, the sweep reports nothing for a refused root. It must return
        // without throwing and leave the content alone.
        ReadingLibrary::sweepSharingFolders(env, root);

        std::vector<std::string> names;
        for (const auto& item : fs::directory_iterator(kept)) names.push_back(item.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"1-2"});
    }
}

TEST(ReadingSharing, TheSweepKeepsOnlyTheFoldersOfRunningProcesses) {
    Sharing sharing;
    const std::string root = sharing.shareRoot();
    // Puts a UUID folder and a file inside, so removing such a folder has to be recursive.
    const auto folderOf = [&](pid_t pid, std::int64_t start) {
        const std::string path = root + "/" + std::to_string(pid) + "-" + std::to_string(start);
        fs::create_directories(path + "/" + newUUIDString());
        writeFile(path + "/copy.m4a", "a copy");
        return path;
    };
    const std::string own = ReadingLibrary::sharingFolder(root);
    fs::create_directories(own);
    // The lock itself does not matter here; the probe serves as a second running process. Its
    // "held" line shows that it is up before its start time is read, and it must keep running
    // until the sweep is done.
    ReadingLockProbe live("flock", sharing.base + "/live.lock");
    ASSERT_EQ(live.next(), "held " + std::to_string(live.pid()));
    const std::int64_t liveStart = *ReadingOutputReservation::processStart(live.pid());
    const std::string running = folderOf(live.pid(), liveStart);
    // Same pid but a start one higher, as if the pid had passed from one process to another. The
    // pid alone would wrongly keep this folder.
    const std::string reused = folderOf(live.pid(), liveStart + 1);
    ReadingLockProbe ended("flock", sharing.base + "/ended.lock");
    ASSERT_EQ(ended.next(), "held " + std::to_string(ended.pid()));
    // The start time has to be read before finish(), since afterwards there is no process to ask.
    const std::string dead = folderOf(ended.pid(), *ReadingOutputReservation::processStart(ended.pid()));
    ASSERT_EQ(ended.finish(), 0);
    // None of these splits into exactly one pid and one start. With pid 77, for example, they
    // include "-77", "77-x" and "77-". They are plain files and are swept as well.
    const std::string names[] = {"notes", "12-34-56", "-" + std::to_string(live.pid()), "abc-1",
                                 std::to_string(live.pid()) + "-x", std::to_string(live.pid()) + "-"};
    for (const std::string& name : names) writeFile(root + "/" + name, "x");

    ReadingLibrary::sweepSharingFolders(sharing.env, root);

    EXPECT_TRUE(fs::exists(own));
    EXPECT_TRUE(fs::exists(running + "/copy.m4a"));
    EXPECT_FALSE(fs::exists(reused));
    EXPECT_FALSE(fs::exists(dead));
    for (const std::string& name : names) EXPECT_FALSE(fs::exists(root + "/" + name)) << name;
    EXPECT_EQ(live.finish(), 0);
}

TEST(ReadingSharing, AMissingRootIsNothingToSweep) {
    Sharing sharing;
    // Must neither throw nor create the missing folder.
    ReadingLibrary::sweepSharingFolders(sharing.env, sharing.base + "/nowhere");
    EXPECT_FALSE(fs::exists(sharing.base + "/nowhere"));
}

}  // namespace ReadingSharingTests
}  // namespace auren

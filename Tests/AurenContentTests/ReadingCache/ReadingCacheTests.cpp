/*
 * Exercises the life of a reading's cache folder on real temporary directories: creation, clean-up
 * of unfinished creations, and removal of abandoned caches. A creation is built under a hidden
 * staging name and moved to its final name at the end, so the tests look at the parent folder to
 * see that it holds either the finished cache or nothing new. Failures come from a fault callback
 * run at each step, or from replaced file operations in the environment that set errno. Sweeping
 * also depends on directory locks, one of which is held by a separate probe while the sweep runs.
 */
#include "AurenContent/ReadingCache/ReadingCache.hpp"

#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "AurenContent/ReadingFiles/ReadingFileIO.hpp"
#include "AurenContent/ReadingLocks/ReadingDirectoryLock.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "ReadingLocks/ReadingLockProbe.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace ReadingCacheTests {

namespace fs = std::filesystem;
using ReadingCache::Step;
using testsupport::readFile;
using testsupport::TemporaryFolder;
using testsupport::thrownMessage;
using testsupport::writeFile;

// The digest is taken from the same text that creation() passes as the source, so the manifest and
// the source file agree.
ReadingManifest newManifest() {
    ReadingManifest manifest;
    manifest.sourceSHA256 = ReadingFileIO::sha256("Once upon a time.");
    manifest.voiceIdentifier = "espeak:en";
    manifest.output = "/home/u/Readings/Story.m4a";
    return manifest;
}

// The exact bytes expected in manifest.json, so the tests compare the file as written and not just
// its decoded fields.
const std::string manifestBytes = newManifest().encoded();

// The root member has to stay above directory, whose initializer reads it; members are initialized
// in the order they are declared.
struct Readings {
    TemporaryFolder root;
    std::string directory = (root / "Output-0123456789abcdef").string();

    // The last field is the fault callback, left empty here; tests that need one assign it on the
    // returned copy.
    ReadingCache::Creation creation() const { return ReadingCache::Creation{directory, "Once upon a time.", newManifest(), {}}; }

    // Every entry of the Readings folder, "name/" for folders.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        // A symbolic link to a folder gets no slash, because is_directory() follows links and
        // would otherwise make the two look alike.
        for (const auto& entry : fs::directory_iterator(root.path()))
            names.push_back(entry.path().filename().string() + (entry.is_directory() && !entry.is_symlink() ? "/" : ""));
        // Directory iteration has no defined order, so the names are sorted before being compared.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// A fresh UUID on each call gives two staging folders for the same key different names, which the
// sweep test relies on when it makes three for one key.
std::string stagingName(const std::string& key) { return ".auren-init-" + key + "-" + newUUIDString(); }

TEST(ReadingCache, CreatesAPrivateFolderWithItsFilesInOneMove) {
    const Readings readings;
    std::vector<Step> reported;
    auto creation = readings.creation();
    // The callback runs once per step and checks that the final name is still free, so the move
    // can only come after the manifest step.
    creation.fault = [&](Step step) {
        reported.push_back(step);
        EXPECT_FALSE(fs::exists(readings.directory)) << "nothing at the final name before the move";
    };
    ReadingCache::create(SystemEnv::system(), creation);
    EXPECT_EQ(reported, (std::vector<Step>{Step::directory, Step::parts, Step::source, Step::manifest}));
    EXPECT_EQ(readings.entries(), std::vector<std::string>{"Output-0123456789abcdef/"});
    struct stat status {};
    ASSERT_EQ(::stat(readings.directory.c_str(), &status), 0);
    // The mask keeps the set-id and sticky bits as well as the permissions, so an extra special
    // bit would also fail the check.
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    EXPECT_EQ(readFile(readings.directory + "/source.txt"), "Once upon a time.");
    EXPECT_EQ(readFile(readings.directory + "/manifest.json"), manifestBytes);
    EXPECT_TRUE(fs::is_directory(readings.directory + "/parts"));
    EXPECT_TRUE(fs::is_empty(readings.directory + "/parts"));
    // Three entries are the source, the manifest and the parts folder; a temporary manifest left
    // behind would make it four.
    EXPECT_EQ(std::distance(fs::directory_iterator(readings.directory), fs::directory_iterator{}), 3);
}

TEST(ReadingCache, AFaultAtAnyStepLeavesNothing) {
    // A new parent folder for each step keeps leftovers of one round from hiding or causing a
    // failure in the next.
    for (const Step failing : {Step::directory, Step::parts, Step::source, Step::manifest}) {
        SCOPED_TRACE(static_cast<int>(failing));
        const Readings readings;
        auto creation = readings.creation();
        creation.fault = [failing](Step step) {
            // The exception has to pass through create() with its own message, and the staging
            // folder has to be gone by the time it arrives.
            if (step == failing) throw std::runtime_error("stopped here");
        };
        EXPECT_EQ(thrownMessage([&] { ReadingCache::create(SystemEnv::system(), creation); }), "stopped here");
        EXPECT_TRUE(readings.entries().empty());
    }
}

TEST(ReadingCache, AFailingFileStepNamesWhatFailedAndLeavesNothing) {
    struct Case {
        const char* name;
        // Replaces one operation in a fresh environment. The replacement sets errno itself because
        // the expected message ends with the system's text for that error.
        std::function<void(SystemEnv&)> fail;
        std::string expected;  // "<dir>" stands for the cache folder
    };
    const std::vector<Case> cases{
        {"the staging folder",
         [](SystemEnv& env) {
             env.files.makeFolder = [](int, const char*, mode_t) {
                 errno = ENOSPC;
                 return -1;
             };
         },
         "Could not create the reading cache <dir>: No space left on device"},
        {"source.txt",
         [](SystemEnv& env) {
             env.files.open = [](int folder, const char* name, int flags, mode_t mode) {
                 // The name reaches open with its staging folder in front, so the test looks for
                 // the slash and file name inside it; other files go to the real call.
                 if (std::strstr(name, "/source.txt") != nullptr) {
                     errno = EACCES;
                     return -1;
                 }
                 return FileSteps::systemOpen(folder, name, flags, mode);
             };
         },
         "Could not create the reading cache <dir>: Permission denied"},
        {"the manifest",
         [](SystemEnv& env) {
             env.files.open = [](int folder, const char* name, int flags, mode_t mode) {
                 // The manifest is first written under a temporary name, so its failure is caused
                 // there and not at manifest.json. It also carries the metadata message instead of
                 // the cache folder one.
                 if (std::strstr(name, "/.auren-manifest-") != nullptr) {
                     errno = EROFS;
                     return -1;
                 }
                 return FileSteps::systemOpen(folder, name, flags, mode);
             };
         },
         "Could not save reading metadata: Read-only file system"},
        {"the move",
         [](SystemEnv& env) {
             // The exclusive rename of the folder; the manifest's own
             // replacing rename goes through.
             env.files.rename = [](int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
                 if (flags == 0) return FileSteps::systemRename(fromFolder, from, toFolder, to, 0);
                 // This error is reported as it is. EINVAL would not do here, since the next test
                 // shows that a creation refused with it can still succeed through a plain rename.
                 errno = EXDEV;
                 return -1;
             };
         },
         "Could not create the reading cache <dir>: Invalid cross-device link"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const Readings readings;
        SystemEnv env;
        test.fail(env);
        std::string expected = test.expected;
        // The folder is known only once the case has its temporary root, so the five characters of
        // the marker are replaced here. The manifest message has no marker and stays unchanged.
        if (const auto at = expected.find("<dir>"); at != std::string::npos) expected.replace(at, 5, readings.directory);
        EXPECT_EQ(thrownMessage([&] { ReadingCache::create(env, readings.creation()); }), expected);
        EXPECT_TRUE(readings.entries().empty());
    }
}

TEST(ReadingCache, ATakenNameIsAnotherReadingWithOrWithoutExclusiveRenames) {
    struct Case {
        const char* name;
        bool exclusiveRename;
        bool occupied;      // the existing folder holds a file
        bool created;       // the creation takes the name
    };
    // An exclusive rename refuses a name that exists in whatever form. A plain rename of a folder
    // replaces an empty folder but fails on one with content, so "plain, empty folder" ends with
    // the creation taking the name while "exclusive, empty folder" does not.
    const std::vector<Case> cases{
        {"exclusive, empty folder", true, false, false},
        {"exclusive, folder with a file", true, true, false},
        {"plain, free name", false, false, true},
        {"plain, empty folder", false, false, true},
        {"plain, folder with a file", false, true, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const Readings readings;
        // The setup depends on this exact case name, so renaming the case here means changing the
        // comparison too.
        const bool free = std::string(test.name) == "plain, free name";
        if (!free) fs::create_directory(readings.directory);
        if (test.occupied) writeFile(readings.directory + "/notes.txt", "mine");
        SystemEnv env;
        if (!test.exclusiveRename) {
            env.files.rename = [](int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
                // Answers like a volume that does not support exclusive renames. Only calls with
                // flags are refused, so the manifest's replacing rename and the plain fallback
                // still work.
                if (flags != 0) {
                    errno = EINVAL;
                    return -1;
                }
                return FileSteps::systemRename(fromFolder, from, toFolder, to, 0);
            };
        }
        const std::string message = thrownMessage([&] { ReadingCache::create(env, readings.creation()); });
        if (test.created) {
            // thrownMessage gives "no error" when the call throws nothing.
            EXPECT_EQ(message, "no error");
            EXPECT_EQ(readFile(readings.directory + "/manifest.json"), manifestBytes);
        } else {
            EXPECT_EQ(message, "A reading already exists at " + readings.directory + ". Use --resume to continue it.");
            EXPECT_FALSE(fs::exists(readings.directory + "/manifest.json"));
        }
        if (test.occupied) {
            EXPECT_EQ(readFile(readings.directory + "/notes.txt"), "mine");
        }
        // Holds for refused creations as well: the staging folder is removed and the folder
        // already there remains.
        EXPECT_EQ(readings.entries(), std::vector<std::string>{"Output-0123456789abcdef/"});
    }
}

TEST(ReadingCache, NamesOfCacheAndStagingFolders) {
    // 60 + 4 gives the 64 lowercase hexadecimal digits a key needs.
    const std::string key = std::string(60, 'a') + "09fe";
    const std::string uuid = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
    // The key has to be exactly 64 digits in lowercase, so 63 digits or an "A" are refused. The
    // UUID may be in either case but has to be valid: ending it in G gives no key.
    const std::map<std::string, std::optional<std::string>> staging{
        {".auren-init-" + key + "-" + uuid, key},
        {".auren-init-" + key + "-" + "e621e1f8-c36c-495a-93fc-0c247a3e6e5f", key},
        {".auren-init-" + std::string(63, 'a') + "A-" + uuid, std::nullopt},
        {".auren-init-" + std::string(63, 'a') + "-" + uuid, std::nullopt},
        {".auren-init-" + key + "-" + "E621E1F8-C36C-495A-93FC-0C247A3E6E5G", std::nullopt},
        {".auren-init-" + key + "_" + uuid, std::nullopt},
        {".auren-init" + key + "-" + uuid + "x", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [name, expected] : staging) EXPECT_EQ(ReadingCache::stagingKey(name), expected) << name;
    // A cache name is either a UUID or "Output-" followed by exactly 16 lowercase hexadecimal
    // digits. With 15 or 17 digits, capitals or a lowercase "output-" it is not one, which matters
    // because removal is decided by the name too.
    const std::map<std::string, bool> cache{
        {uuid, true},
        {"Output-0123456789abcdef", true},
        {"Output-0123456789ABCDEF", false},
        {"Output-0123456789abcde", false},
        {"Output-0123456789abcdef0", false},
        {"output-0123456789abcdef", false},
        {"Reading", false},
    };
    for (const auto& [name, expected] : cache) EXPECT_EQ(ReadingCache::isCacheName(name), expected) << name;
}

TEST(ReadingCache, SweepRemovesUnfinishedCreationsNobodyIsMaking) {
    const Readings readings;
    // A staging name carries the lock key of the folder it was meant for, which is how a sweep can
    // tell whose lock to try.
    const std::string ownKey = ReadingDirectoryLock::key(readings.directory);
    const std::string busyFolder = (readings.root / "Output-1111111111111111").string();
    const std::string freeFolder = (readings.root / "Output-2222222222222222").string();
    const std::string own = stagingName(ownKey);
    const std::string busy = stagingName(ReadingDirectoryLock::key(busyFolder));
    const std::string free = stagingName(ReadingDirectoryLock::key(freeFolder));
    // The link and the plain file below use the key of the unlocked folder, so it is their type
    // and not a held lock that keeps them from being removed.
    const std::string linked = stagingName(ReadingDirectoryLock::key(freeFolder));
    const std::string file = stagingName(ReadingDirectoryLock::key(freeFolder));
    for (const std::string& name : {own, busy, free}) {
        fs::create_directories(readings.root / name / "parts");
        writeFile(readings.root / name / "source.txt", "text");
    }
    fs::create_directory(readings.root / "elsewhere");
    fs::create_directory_symlink(readings.root / "elsewhere", readings.root / linked);
    writeFile(readings.root / file, "");

    testsupport::ReadingLockProbe maker("directory", busyFolder);
    // Waiting for this line ensures the lock is held before the sweep starts; without it the sweep
    // might find the lock free and remove the busy folder.
    ASSERT_EQ(maker.next(), "held " + std::to_string(maker.pid()));
    // The test holds the lock of its own reading during the sweep, and the staging folder with
    // that key is still removed.
    const auto lock = ReadingDirectoryLock::acquire(SystemEnv::system(), readings.directory);
    ReadingCache::sweep(SystemEnv::system(), readings.directory);

    EXPECT_FALSE(fs::exists(readings.root / own));
    EXPECT_FALSE(fs::exists(readings.root / free));
    EXPECT_TRUE(fs::is_directory(readings.root / busy / "parts")) << "its reading holds its lock";
    EXPECT_TRUE(fs::is_symlink(readings.root / linked));
    // The link's target has to survive too: following the link would empty a folder that has
    // nothing to do with readings.
    EXPECT_TRUE(fs::is_directory(readings.root / "elsewhere"));
    EXPECT_TRUE(fs::is_regular_file(readings.root / file));
    // Nothing else in this test locks that folder, so the lock file shows that the sweep took the
    // lock before removing the staging folder.
    EXPECT_TRUE(fs::exists(readings.root / (".auren-reading-" + ReadingDirectoryLock::key(freeFolder) + ".lock")))
        << "the lock file stays";

    // Once the probe has ended its lock is free, so the same sweep now removes what it passed over
    // before.
    EXPECT_EQ(maker.finish(), 0);
    ReadingCache::sweep(SystemEnv::system(), readings.directory);
    EXPECT_FALSE(fs::exists(readings.root / busy)) << "once its reading ended";
}

TEST(ReadingCache, OnlyAnAbandonedCacheFolderIsRemoved) {
    struct Case {
        const char* name;
        std::string folder;
        std::vector<std::string> extra;  // files beside source.txt, parts/ and a temporary manifest
        bool removed;
    };
    // Both the name and the content decide. The folder may hold only the source, an empty parts
    // folder and temporary manifests whose name contains a UUID; one further file, even an empty
    // one, keeps it whole.
    const std::vector<Case> cases{
        {"only what a creation leaves", "Output-0123456789abcdef", {}, true},
        {"a UUID name", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", {}, true},
        {"with a manifest", "Output-0123456789abcdef", {"manifest.json"}, false},
        {"with a part", "Output-0123456789abcdef", {"parts/part1.caf"}, false},
        {"with notes", "Output-0123456789abcdef", {"notes.txt"}, false},
        {"with an odd temporary name", "Output-0123456789abcdef", {".auren-manifest-x.tmp"}, false},
        {"not a cache name", "My Reading", {}, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const TemporaryFolder root;
        const fs::path folder = root / test.folder;
        fs::create_directories(folder / "parts");
        writeFile(folder / "source.txt", "text");
        // A creation stopped while writing its manifest can leave such a file, so its presence
        // alone does not protect the folder.
        writeFile(folder / (".auren-manifest-" + newUUIDString() + ".tmp"), "{");
        for (const std::string& extra : test.extra) writeFile(folder / extra, "");
        EXPECT_EQ(ReadingCache::removeAbandoned(SystemEnv::system(), folder.string()), test.removed);
        EXPECT_EQ(fs::exists(folder), !test.removed);
        if (!test.removed) {
            EXPECT_TRUE(fs::exists(folder / "source.txt")) << "nothing is touched";
        }
    }
    // With no content to judge, the name alone decides: an empty folder goes only if it is named
    // like a cache.
    const TemporaryFolder root;
    fs::create_directory(root / "Empty");
    EXPECT_FALSE(ReadingCache::removeAbandoned(SystemEnv::system(), (root / "Empty").string()));
    fs::create_directory(root / "Output-0123456789abcdef");
    EXPECT_TRUE(ReadingCache::removeAbandoned(SystemEnv::system(), (root / "Output-0123456789abcdef").string()));
}

}  // namespace ReadingCacheTests
}  // namespace auren

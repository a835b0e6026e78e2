/*
 * Checks the clean-up of files that an interrupted reading leaves behind. Ownership is judged
 * mostly by name: a join file carries a key and the UUID of the run that made it, and sweepJoins
 * removes those of other runs, while sweep also clears manifest and part temporaries from the work
 * folder. A half-published book set aside beside its output needs stronger proof, so
 * recoverPublicationAside compares it with the recorded identity and size. Files that do not
 * qualify must survive, and failures are reported with the path concerned.
 */
#include "AurenContent/ReadingLibrary/ReadingTemporaries.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "Support/StorageTestSupport.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace ReadingTemporariesTests {

namespace fs = std::filesystem;
using testsupport::TemporaryFolder;
using testsupport::thrownMessage;
using testsupport::writeFile;

// Part of the temporary names. A join file with another key is left alone even when its run has
// ended.
const std::string key = "0123456789abcdef";
// Dereferenced at start-up, so the text must be a valid UUID.
const UUID currentRun = *UUID::parse("6A1D2C3B-4E5F-4A6B-8C7D-9E0F1A2B3C4D");

// The middle is a run's UUID, a run's UUID followed by a second one, or a malformed text for the
// cases that must not match.
std::string join(const std::string& middle, const std::string& forKey = key) {
    return ".auren-join-" + forKey + "-" + middle + ".m4a";
}

// Sorted because directory_iterator gives no fixed order. Links and folders are listed as well as
// files.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The run is the first UUID between the given start and ending, and a second UUID may follow it
// after a hyphen. If either is malformed, or the key or ending differs, there is no run. An empty
// middle also gives none.
TEST(ReadingTemporaries, JoinRunReadsTheRunOutOfAJoinFilesName) {
    const std::string run = currentRun.uuidString();
    const std::string other = newUUIDString();
    const std::string start = ".auren-join-" + key + "-";
    const struct {
        std::string name;
        std::optional<std::string> run;
    } cases[] = {
        {join(run), run},
        {join(run + "-" + other), run},
        {join("not-a-uuid"), std::nullopt},
        {join(run + "-not-a-uuid-of-the-right-size-at-all-no-000"), std::nullopt},
        {join("X" + run.substr(1) + "-" + other), std::nullopt},
        {join(run, "fedcba9876543210"), std::nullopt},
        {start + run + ".caf", std::nullopt},
        {start + ".m4a", std::nullopt},
    };
    for (const auto& test : cases) {
        const std::optional<UUID> found = ReadingTemporaries::joinRun(test.name, start, ".m4a");
        EXPECT_EQ(found ? std::optional<std::string>(found->uuidString()) : std::nullopt, test.run) << test.name;
    }
}

TEST(ReadingTemporaries, SweepJoinsRemovesOnlyOurEndedRunsFiles) {
    const TemporaryFolder folder;
    const fs::path out = folder.path();
    const std::string current = join(currentRun.uuidString());
    const std::string ended = join(newUUIDString());
    const std::string endedTwice = join(newUUIDString() + "-" + newUUIDString());
    const std::string otherKey = join(newUUIDString(), "fedcba9876543210");
    const std::string notARun = join("draft");
    const std::string link = join(newUUIDString());
    const std::string aFolder = join(newUUIDString());
    const std::string strangers = join(newUUIDString());
    const std::string asideJoin = join(newUUIDString());
    const std::string crowdedJoin = join(newUUIDString());
    for (const std::string& name : {current, ended, endedTwice, otherKey, notARun, strangers}) writeFile(out / name, "m4a");
    // The link has an ended run's name but leads to the current run's file; both must remain.
    fs::create_symlink(out / current, out / link);
    fs::create_directory(out / aFolder);
    // Changing the owner normally needs root, so the result is kept and the expectations below
    // depend on it.
    const bool chowned = ::chown((out / strangers).c_str(), 4242, 4242) == 0;
    // A join file can also sit in a ".auren-delete-" folder bearing its own name. Here the sweep
    // removes the file and then the emptied folder.
    fs::create_directory(out / (".auren-delete-" + asideJoin));
    writeFile(out / (".auren-delete-" + asideJoin) / asideJoin, "m4a");
    fs::create_directory(out / (".auren-delete-" + crowdedJoin));
    writeFile(out / (".auren-delete-" + crowdedJoin) / crowdedJoin, "m4a");
    // A file that is not the sweep's own keeps this second folder from being removed, which gives
    // the sweep a failure to report.
    writeFile(out / (".auren-delete-" + crowdedJoin) / "notes.txt", "mine");

    const std::string crowded = (out / (".auren-delete-" + crowdedJoin)).string();
    // The failure is returned as text, and it does not stop the other ended joins from being
    // removed.
    EXPECT_EQ(ReadingTemporaries::sweepJoins(SystemEnv::system(), out.string(), key, currentRun),
              crowded + " could not be removed: Directory not empty.");
    std::vector<std::string> kept{current, otherKey, notARun, link, aFolder, ".auren-delete-" + crowdedJoin};
    // Another user's file (root can make one) stays; without it, the file is ours and goes.
    if (chowned) kept.push_back(strangers);
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(namesIn(out), kept);
    // The join file inside is gone although its folder had to stay.
    EXPECT_EQ(namesIn(crowded), std::vector<std::string>{"notes.txt"});

    // A fresh run: every run counts as ended.
    EXPECT_EQ(ReadingTemporaries::sweepJoins(SystemEnv::system(), out.string(), key, UUID::random()),
              crowded + " could not be removed: Directory not empty.");
    // Nothing about this file changed; it goes because its run is no longer the current one.
    EXPECT_FALSE(fs::exists(out / current));
    EXPECT_TRUE(fs::exists(out / notARun));
    EXPECT_EQ(fs::exists(out / strangers), chowned);

    // A missing folder has nothing to sweep and is no problem, whereas a path that is a file is
    // reported.
    EXPECT_EQ(ReadingTemporaries::sweepJoins(SystemEnv::system(), (out / "missing").string(), key, currentRun),
              std::nullopt);
    writeFile(out / "plain", "");
    EXPECT_EQ(ReadingTemporaries::sweepJoins(SystemEnv::system(), (out / "plain").string(), key, currentRun),
              (out / "plain").string() + " could not be looked into: Not a directory.");
}

// Unlike joins, these names carry no run to compare, so matching the pattern is enough. A manifest
// temporary needs a real UUID. A part temporary needs a UUID and a plain extension, so ".c-f" and
// a bare "." stay. An ".invalid-" file needs text after the hyphen that follows the UUID.
TEST(ReadingTemporaries, SweepRemovesManifestAndPartTemporariesOfAnyRun) {
    const TemporaryFolder folder;
    const fs::path work = folder.path() / "Output-0123456789abcdef";
    const fs::path parts = work / "parts";
    fs::create_directories(parts);
    const std::string uuid = newUUIDString();
    const struct {
        fs::path path;
        bool removed;
    } cases[] = {
        {work / (".auren-manifest-" + uuid + ".tmp"), true},
        {work / (".auren-manifest-" + newUUIDString() + ".tmp"), true},
        {work / ".auren-manifest-x.tmp", false},
        {work / "manifest.json", false},
        {work / "source.txt", false},
        {parts / (".auren-" + uuid + ".caf"), true},
        {parts / (".auren-" + uuid + ".m4a"), true},
        {parts / (".auren-" + uuid + ".c-f"), false},
        {parts / (".auren-" + uuid + "."), false},
        {parts / ".auren-nodot", false},
        {parts / (".invalid-" + uuid + "-part0001.caf"), true},
        {parts / (".invalid-" + uuid + "-"), false},
        {parts / (".invalid-" + uuid), false},
        {parts / "part0001.caf", false},
    };
    for (const auto& test : cases) writeFile(test.path, "x");
    const fs::path aFolder = parts / (".auren-" + newUUIDString() + ".caf");
    fs::create_directory(aFolder);
    // The folder in the third argument does not exist, and the work folder is still swept.
    ReadingTemporaries::sweep(SystemEnv::system(), work.string(), (folder.path() / "missing").string(), key,
                              currentRun);
    for (const auto& test : cases) EXPECT_EQ(fs::exists(test.path), !test.removed) << test.path;
    EXPECT_TRUE(fs::is_directory(aFolder)) << "a folder with a temporary's name stays";
}

// A reading's output folder with its publication aside.
struct Aside {
    TemporaryFolder root;
    std::string output = fs::canonical(root.path()).string() + "/Moby Dick.m4a";
    std::string file = ReadingTemporaries::publicationAside(output, key);
    std::string folder = fs::path(file).parent_path().string();

    void put(const std::string& bytes) const {
        fs::create_directories(folder);
        writeFile(file, bytes);
    }
    // The evidence of a reading that was publishing `file`, of `size` bytes when whole.
    ReadingLibrary::Evidence publishing(std::int64_t size) const {
        return {{}, ExclusivePublisher::FileIdentity::lookup(file), size};
    }
};

TEST(ReadingTemporaries, APublicationAsideIsClearedOnlyOfTheReadingsOwnPartialFile) {
    {
        const Aside aside;
        EXPECT_EQ(aside.file, fs::canonical(aside.root.path()).string() + "/.auren-delete-" + key +
                                  ".publish/Moby Dick.m4a");
        ReadingTemporaries::recoverPublicationAside(SystemEnv::system(), aside.output, key, {});
        EXPECT_TRUE(fs::is_empty(aside.root.path())) << "no aside, nothing made";
        // An empty folder holds nothing that could be lost, so it is removed without any evidence.
        fs::create_directories(aside.folder);
        ReadingTemporaries::recoverPublicationAside(SystemEnv::system(), aside.output, key, {});
        EXPECT_FALSE(fs::exists(aside.folder)) << "an empty aside is removed";
    }
    {
        // The output is missing and the evidence shows the aside is ours, half written.
        const Aside aside;
        aside.put("half a book");
        ReadingTemporaries::recoverPublicationAside(SystemEnv::system(), aside.output, key, aside.publishing(1000));
        EXPECT_TRUE(fs::is_empty(aside.root.path()));
    }
    const struct {
        const char* name;
        // A function, because the identity can be looked up once the aside's file has been
        // written.
        std::function<ReadingLibrary::Evidence(const Aside&)> evidence;
    } foreign[] = {
        {"no publishing identity", [](const Aside&) { return ReadingLibrary::Evidence{}; }},
        {"already whole", [](const Aside& a) { return a.publishing(5); }},
        {"another file's identity",
         [](const Aside& a) {
             // The size still says partly written, so the altered inode alone makes the file
             // foreign.
             ReadingLibrary::Evidence evidence = a.publishing(1000);
             evidence.publishing->inode += 1;
             return evidence;
         }},
    };
    for (const auto& test : foreign) {
        const Aside aside;
        aside.put("somebody's book");
        // "somebody's book" is 15 bytes, so a whole size of 5 means it is not partial. In each of
        // these cases recovery throws before touching the file, and the message tells the user
        // which file to move.
        EXPECT_EQ(thrownMessage([&] {
                      ReadingTemporaries::recoverPublicationAside(SystemEnv::system(), aside.output, key,
                                                                  test.evidence(aside));
                  }),
                  aside.file +
                      " was left by an earlier try to save this reading, and it is not the reading's partly written "
                      "file. Move it away or remove it in the file manager, then try again.")
            << test.name;
        EXPECT_EQ(testsupport::readFile(aside.file), "somebody's book") << test.name;
    }
    // The evidence fits, so the partial file is deleted. The folder then cannot be removed because
    // of notes.txt, and the error names the folder instead of the file.
    const Aside crowded;
    crowded.put("half a book");
    writeFile(fs::path(crowded.folder) / "notes.txt", "mine");
    EXPECT_EQ(thrownMessage([&] {
                  ReadingTemporaries::recoverPublicationAside(SystemEnv::system(), crowded.output, key,
                                                              crowded.publishing(1000));
              }),
              crowded.folder +
                  ", left by an earlier try to save this reading, could not be removed: Directory not empty. Remove "
                  "it in the file manager, then try again.");
    EXPECT_EQ(namesIn(crowded.folder), std::vector<std::string>{"notes.txt"});
}

}  // namespace ReadingTemporariesTests
}  // namespace auren

/*
 * Litters a session with leftovers of killed writes, runs the sweep over it and checks what is
 * gone, what stays and which error comes out. LitteredSession plants one leftover per swept folder
 * plus four look-alikes, and its folder list gives the tests their expected counts and step order.
 * The full sweep needs a processing lease, while the exports sweep takes a path and runs under its
 * caller's speaker lock. A FaultPlan hooked into the environment records the file steps or makes a
 * chosen one fail.
 */
#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "AurenStorage/Files/AtomicFileHooks.hpp"
#include "AurenStorage/Files/FaultPlan.hpp"
#include "AurenStorage/Files/FolderChain.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionLockFile.hpp"
#include "AurenStorage/Session/SessionTemporaryFiles.hpp"
#include "Support/FileHooksEnv.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SessionTemporaryFilesTests {

using namespace auren::testsupport;
using namespace std::chrono_literals;

// The shape the sweep looks for: a dot, an upper-case UUID and ".tmp". The look-alikes below each
// break one part of this rule or are not regular files.
const std::string leftover = ".E621E1F8-C36C-495A-93FC-0C247A3E6E5F.tmp";

// A finished session whose folders each hold a leftover of a killed write,
// beside names that only look like one.
struct LitteredSession {
    TemporaryFolder root;
    fs::path session = root / "S.auren";
    std::vector<fs::path> folders;

    LitteredSession() {
        fs::create_directory(session);
        writeFile(session / "manifest.json", "{}");
        // The folder list comes from the code under test, so a folder added there is littered and
        // counted here too. It has to include exports and transcripts, because the look-alikes
        // below are created inside them without creating their parents.
        for (const auto& components : SessionTemporaryFiles::folders()) {
            fs::path folder = session;
            for (const auto& component : components) folder /= component;
            fs::create_directories(folder);
            writeFile(folder / leftover, "half");
            folders.push_back(folder);
        }
        // Kept: a user's own hidden file, a lower-case UUID, a folder and a link of the very name.
        writeFile(session / ".notes.tmp", "mine");
        writeFile(session / ".e621e1f8-c36c-495a-93fc-0c247a3e6e5f.tmp", "mine");
        // These two names match the pattern in full, so nothing but the type of the entry can save
        // them. The link points at the manifest, which shows that the link itself is judged and
        // not the regular file behind it.
        fs::create_directory(session / "exports" / ".0B1C2D3E-4F50-6172-8394-A5B6C7D8E9F0.tmp");
        fs::create_symlink(session / "manifest.json",
                           session / "transcripts" / ".0B1C2D3E-4F50-6172-8394-A5B6C7D8E9F0.tmp");
    }

    // Lists what still ends in ".tmp" at any depth, look-alikes and leftovers alike. Comparing the
    // result with lookAlikes therefore proves two things at once: no leftover survived and no
    // look-alike was taken.
    std::vector<std::string> kept() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(session)) {
            const std::string name = entry.path().filename().string();
            if (name.ends_with(".tmp")) names.push_back(entry.path().lexically_relative(session).string());
        }
        // Directory iteration has no defined order, so the names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Must stay in byte order, since kept() returns sorted names: "." comes before "e", and "exports"
// before "transcripts".
const std::vector<std::string> lookAlikes{
    ".e621e1f8-c36c-495a-93fc-0c247a3e6e5f.tmp",
    ".notes.tmp",
    "exports/.0B1C2D3E-4F50-6172-8394-A5B6C7D8E9F0.tmp",
    "transcripts/.0B1C2D3E-4F50-6172-8394-A5B6C7D8E9F0.tmp",
};

TEST(SessionTemporaryFiles, RemovesTheLeftoversOfEveryFolderAsStepsAndFlushesEachFolder) {
    LitteredSession littered;
    auto lease = SessionArchive::acquireProcessingLease(littered.session, 0s, testsupport::testEnv());

    // The plan is declared outside the block because the environment keeps a pointer to it and the
    // expectations below still read it.
    FaultPlan plan;
    SessionTemporaryFiles::Sweep swept;
    {
        const SystemEnv env = envWithHooks({.faultPlan = &plan});
        swept = SessionTemporaryFiles::sweep(*lease, 0s, env);
    }
    EXPECT_EQ(swept, (SessionTemporaryFiles::Sweep{.removed = static_cast<std::int64_t>(littered.folders.size())}));
    EXPECT_EQ(littered.kept(), lookAlikes);

    // Each removal is a step the plan sees, and each folder is flushed after its removals.
    std::vector<std::string> expectedSteps;
    std::vector<FaultPlan::LogEntry> expectedLog;
    // The sweep finishes one folder before it goes on to the next. For the folder exports this
    // gives "unlink " with the leftover's name, then "fsync exports/". In the log, an entry
    // without a name stands for the flush of the folder itself.
    for (const auto& folder : littered.folders) {
        expectedSteps.push_back("unlink " + leftover);
        expectedSteps.push_back("fsync " + folder.filename().string() + "/");
        const std::string key = AtomicFile::canonicalPath(folder);
        expectedLog.push_back({key, leftover});
        expectedLog.push_back({key, std::nullopt});
    }
    EXPECT_EQ(plan.steps(), expectedSteps);
    EXPECT_EQ(plan.log(), expectedLog);

    // The locks it took are given back; a second sweep finds nothing.
    const UniqueFD folder(::open(littered.session.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (const char* name : {".writer.lock", ".speakers.lock", "live-hints.json.lock"}) {
        // With a wait of 0s the lock is obtained at once or not at all, so a lock the sweep forgot
        // to release would show up here.
        auto lock = SessionLockFile::acquire(name, folder.get(), 0s, testsupport::testEnv());
        EXPECT_TRUE(lock) << name;
        if (lock) SessionLockFile::unlockAndClose(std::move(*lock), testsupport::testEnv());
    }
    EXPECT_EQ(SessionTemporaryFiles::sweep(*lease, 0s, testsupport::testEnv()), SessionTemporaryFiles::Sweep{});
}

// One held lock out of the three is enough to stop the whole sweep, so the test repeats the case
// for each name with a fresh session.
TEST(SessionTemporaryFiles, RemovesNothingWhileAWriterOfTheSessionHoldsItsLock) {
    for (const std::string name : {".writer.lock", ".speakers.lock", "live-hints.json.lock"}) {
        SCOPED_TRACE(name);
        LitteredSession littered;
        auto lease = SessionArchive::acquireProcessingLease(littered.session, 0s, testsupport::testEnv());
        const UniqueFD folder(::open(littered.session.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        auto held = SessionLockFile::acquire(name, folder.get(), 0s, testsupport::testEnv());
        ASSERT_TRUE(held);

        // A busy lock is reported as a result and not thrown, and the removed count stays at zero.
        EXPECT_EQ(SessionTemporaryFiles::sweep(*lease, 0s, testsupport::testEnv()), (SessionTemporaryFiles::Sweep{.busyLock = name}));
        // Checked in every folder, so a sweep that cleaned some folders before it met the busy
        // lock would fail.
        for (const auto& each : littered.folders) EXPECT_TRUE(entryExists(each / leftover)) << each;

        SessionLockFile::unlockAndClose(std::move(*held), testsupport::testEnv());
        EXPECT_EQ(SessionTemporaryFiles::sweep(*lease, 0s, testsupport::testEnv()).removed, static_cast<std::int64_t>(littered.folders.size()));
    }
}

TEST(SessionTemporaryFiles, AFailedRemovalIsAnErrorAndTheFileIsRemovedByTheNextSweep) {
    LitteredSession littered;
    auto lease = SessionArchive::acquireProcessingLease(littered.session, 0s, testsupport::testEnv());
    {
        // Step 0 is the first unlink, as the step list of the first test shows, so the sweep fails
        // before it has removed anything.
        FaultPlan plan(std::set<int>{0});
        const SystemEnv env = envWithHooks({.faultPlan = &plan});
        EXPECT_EQ(errorOf([&] { SessionTemporaryFiles::sweep(*lease, 0s, env); }),
                  AurenError::io("Cannot remove a leftover temporary file in the session folder: Input/output error."));
    }
    EXPECT_TRUE(entryExists(littered.session / leftover));
    // The count equals the full number of folders: the failed sweep stopped at its first error and
    // left the rest for this one.
    EXPECT_EQ(SessionTemporaryFiles::sweep(*lease, 0s, testsupport::testEnv()).removed, static_cast<std::int64_t>(littered.folders.size()));
    EXPECT_EQ(littered.kept(), lookAlikes);
}

TEST(SessionTemporaryFiles, RefusesALeaseWhoseSessionFolderWasReplaced) {
    LitteredSession littered;
    auto lease = SessionArchive::acquireProcessingLease(littered.session, 0s, testsupport::testEnv());
    // The lease was taken on the folder that now lies at Moved.auren, while the old path leads to
    // a different folder. A sweep that trusted the path alone would delete the files of the
    // newcomer.
    fs::rename(littered.session, littered.root / "Moved.auren");
    fs::create_directory(littered.session);
    writeFile(littered.session / "manifest.json", "{}");
    writeFile(littered.session / leftover, "another session's");

    EXPECT_EQ(errorOf([&] { SessionTemporaryFiles::sweep(*lease, 0s, testsupport::testEnv()); }),
              AurenError::invalidInput("The processing lease belongs to another session."));
    EXPECT_TRUE(entryExists(littered.session / leftover));
}

// A writer holding only the speaker lock removes the leftovers of exports/
// alone (the other folders hold files of writers under other locks), and
// none while the recorder holds its lock.
TEST(SessionTemporaryFiles, TheExportsSweepRemovesOnlyTheLeftoversOfExportsAndNoneWhileRecording) {
    LitteredSession littered;
    const UniqueFD folder(::open(littered.session.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    {
        auto recorder = SessionLockFile::acquire(".writer.lock", folder.get(), 0s, testsupport::testEnv());
        ASSERT_TRUE(recorder);
        // The recorder's lock makes this sweep report busy just as the full sweep does, so exports
        // keeps its leftover.
        EXPECT_EQ(SessionTemporaryFiles::sweepExports(littered.session, SystemEnv::host()),
                  (SessionTemporaryFiles::Sweep{.busyLock = ".writer.lock"}));
        SessionLockFile::unlockAndClose(std::move(*recorder), testsupport::testEnv());
    }
    EXPECT_TRUE(entryExists(littered.session / "exports" / leftover));

    FaultPlan plan;
    SessionTemporaryFiles::Sweep swept;
    {
        const SystemEnv env = envWithHooks({.faultPlan = &plan});
        // The full sweep reports this lock as busy when someone holds it. The exports sweep must
        // not, because here the holder is its own caller.
        auto speakers = SessionLockFile::acquire(".speakers.lock", folder.get(), 0s,
                                                 testsupport::testEnv());  // as its caller holds it
        ASSERT_TRUE(speakers);
        swept = SessionTemporaryFiles::sweepExports(littered.session, env);
        SessionLockFile::unlockAndClose(std::move(*speakers), testsupport::testEnv());
    }
    EXPECT_EQ(swept, SessionTemporaryFiles::Sweep{.removed = 1});
    EXPECT_EQ(plan.steps(), (std::vector<std::string>{"unlink " + leftover, "fsync exports/"}));
    for (const auto& each : littered.folders) {
        // One comparison covers both directions: the leftover has to be gone from exports and
        // still present in the other folders.
        EXPECT_EQ(entryExists(each / leftover), each.filename() != "exports") << each;
    }
    auto writer = SessionLockFile::acquire(".writer.lock", folder.get(), 0s, testsupport::testEnv());  // given back
    EXPECT_TRUE(writer);
    if (writer) SessionLockFile::unlockAndClose(std::move(*writer), testsupport::testEnv());

    // A session without an exports folder gives an empty result and not an error.
    fs::remove_all(littered.session / "exports");
    EXPECT_EQ(SessionTemporaryFiles::sweepExports(littered.session, SystemEnv::host()), SessionTemporaryFiles::Sweep{});
}

}  // namespace SessionTemporaryFilesTests
}  // namespace auren

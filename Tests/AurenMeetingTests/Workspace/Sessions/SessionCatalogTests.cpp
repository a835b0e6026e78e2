/*
 * Exercises the meeting list: which folders under a root are sessions, their order, the state
 * drawn from manifest and locks, the background job shown on a meeting, the lookup of a session
 * ID, and the cache between listings. Sessions mostly come from finishedSession, which writes
 * nothing but a manifest, so a test adds the locks, status or job record it needs. A lock is held
 * by a separate process tied to an object, so the read has to happen within that object's scope.
 * The cache tests list, change something and list again, to show what a cached row still picks up.
 */
#include "AurenMeeting/Workspace/Sessions/SessionCatalog.hpp"

#include <gtest/gtest.h>
#include <sys/file.h>

#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <tuple>

#include "AurenCore/Session/MeetingInfo.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionCatalogCache.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionCatalogSteps.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"
#include "ControlTestSupport.hpp"
#include "Workspace/Sessions/SessionCatalogTestSupport.hpp"
#include "Support/EnvironmentScope.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SessionCatalogTests {

using namespace testsupport;

// Rows go by creation time, newest first, and at equal times the lower ID comes first. The folders
// are made in a different order from the one expected, so the result cannot simply follow their
// creation.
TEST(SessionCatalog, ListsSessionFoldersNewestFirst) {
    TemporaryFolder root;
    const std::string older = "00000000-0000-4000-8000-000000000003";
    const std::string tieB = "00000000-0000-4000-8000-00000000000B";
    const std::string tieA = "00000000-0000-4000-8000-00000000000A";
    finishedSession(root.path(), older, "Older", 1'000, "complete", 2);
    finishedSession(root.path(), tieB, "Tie B", 2'000, "audioOnly");
    const auto tieAFolder = finishedSession(root.path(), tieA, "Tie A", 2'000, "complete");
    // meeting.json's name, when not blank, is the meeting's name.
    MeetingInfo info;
    // Has to be this session's ID: a record naming another session would not rename the meeting.
    info.sessionID = tieA;
    info.name = "Renamed";
    AtomicFile::writeJSON(info, SessionPaths::meetingInfo(tieAFolder), 0600, testsupport::testEnv());
    // Not session folders.
    std::filesystem::create_directories(root / ".hidden.auren");
    // Consists of the extension's text alone, with no ID in front of it.
    std::filesystem::create_directories(root / ".auren");
    std::filesystem::create_directories(root / "Other");
    // Has the right extension but is a plain file.
    writeFile(root / "file.auren", "x");
    // Points at a real session folder; following the link would list Tie A twice.
    ASSERT_EQ(::symlink(tieAFolder.c_str(), (root / "link.auren").c_str()), 0);

    const auto rows = SessionCatalog::list(root.path(), currentDate(), testsupport::testEnv());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].id, tieA);
    EXPECT_EQ(rows[0].name, "Renamed");
    EXPECT_EQ(rows[1].id, tieB);
    EXPECT_EQ(rows[1].state, SessionState::audioOnly);
    EXPECT_EQ(rows[2].id, older);
    // Counted from the manifest's records: finishedSession lists two chunks but creates no audio
    // files.
    EXPECT_EQ(rows[2].chunkCount, 2);
    EXPECT_EQ(rows[2].directory, SessionPaths::folder(older, root.path()));
    for (const auto& row : rows) {
        // With neither a lock nor a status file there is no recorder to report, so the phase is
        // absent as well.
        EXPECT_EQ(row.liveness, RecorderLiveness::dead);
        EXPECT_FALSE(row.phase);
    }
    // A root that does not exist gives an empty list, not an error.
    EXPECT_TRUE(SessionCatalog::list(root / "missing", currentDate(), testsupport::testEnv()).empty());
}

// Such a folder stays in the list as a damaged row. Its ID is the folder name without the
// extension, and its name is the whole folder name.
TEST(SessionCatalog, AFolderWithoutAManifestIsADamagedRow) {
    TemporaryFolder root;
    std::filesystem::create_directories(root / "Broken.auren");
    const auto rows = SessionCatalog::list(root.path(), currentDate(), testsupport::testEnv());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, "Broken");
    EXPECT_EQ(rows[0].name, "Broken.auren");
    EXPECT_EQ(rows[0].state, SessionState::damaged);
    EXPECT_EQ(rows[0].manifestStatus, "");
    EXPECT_EQ(rows[0].chunkCount, 0);
    EXPECT_GT(rows[0].createdAt, dateFromUnixSeconds(0));  // the folder's own time
}

// While the recorder runs, the row has its phase and process ID. After it exits the phase remains,
// as exited, but the process ID is gone.
TEST(SessionCatalog, ARunningRecorderShowsItsPhase) {
    TemporaryFolder root;
    FakeRecorder recorder(root.path());
    recorder.tell("phase paused");
    auto rows = SessionCatalog::list(root.path(), currentDate(), testsupport::testEnv());
    ASSERT_EQ(rows.size(), 1u);
    // A paused recorder still holds the session, so the state is recording; the pause shows in the
    // phase alone.
    EXPECT_EQ(rows[0].state, SessionState::recording);
    EXPECT_EQ(rows[0].liveness, RecorderLiveness::capturing);
    EXPECT_EQ(rows[0].phase, RecorderPhase::paused);
    EXPECT_EQ(rows[0].pid, static_cast<std::int32_t>(recorder.pid()));

    recorder.tell("exit requested");
    rows = SessionCatalog::list(root.path(), currentDate(), testsupport::testEnv());
    EXPECT_EQ(rows[0].state, SessionState::complete);
    EXPECT_EQ(rows[0].phase, RecorderPhase::exited);
    EXPECT_FALSE(rows[0].pid);
}

// A finished status stands whatever the liveness: complete stays complete even while capturing.
// The statuses recording and processing follow the liveness instead, so a dead or exited recorder
// turns them into interrupted. Unknown words give incomplete, and the match is case-sensitive:
// damaged is known, Damaged is not.
TEST(SessionCatalog, StateOfAManifestStatusAndALiveness) {
    using L = RecorderLiveness;
    using S = SessionState;
    const std::tuple<std::string, L, S> cases[] = {
        {"recording", L::capturing, S::recording},      {"recording", L::maintenance, S::processing},
        {"processing", L::processing, S::processing},   {"recording", L::dead, S::interrupted},
        {"processing", L::exited, S::interrupted},      {"complete", L::capturing, S::complete},
        {"transcriptionIncomplete", L::dead, S::transcriptionIncomplete},
        {"interrupted", L::dead, S::interrupted},       {"damaged", L::dead, S::damaged},
        {"Damaged", L::dead, S::incomplete},            {"", L::dead, S::incomplete},
    };
    for (const auto& [status, liveness, state] : cases) {
        EXPECT_EQ(SessionCatalog::state(status, liveness), state) << status << " " << rawValue(liveness);
    }
}


// Needs a file system that tells upper and lower case apart; on another, both calls would write to
// the same folder.
TEST(SessionCatalog, NamesDifferingInTheirFirstLetterCaseAreBothListed) {
    TemporaryFolder root;
    // Listed upper-case first; the rows then come out newest first.
    finishedSession(root.path(), "aMeeting", "Later", 2'000, "complete");
    finishedSession(root.path(), "AMeeting", "Earlier", 1'000, "complete");
    const auto folders = SessionCatalog::sessionFolders(root.path());
    ASSERT_EQ(folders.size(), 2u);
    // Folders are ordered by character code, where A (65) comes before a (97).
    EXPECT_EQ(folders[0].filename(), "AMeeting.auren");
    EXPECT_EQ(folders[1].filename(), "aMeeting.auren");
    const auto rows = SessionCatalog::list(root.path(), currentDate(), testsupport::testEnv());
    ASSERT_EQ(rows.size(), 2u);
    // The rows are sorted again by time, 2,000 before 1,000, which reverses the folder order.
    EXPECT_EQ(rows[0].id, "aMeeting");
    EXPECT_EQ(rows[1].id, "AMeeting");
}

// With an unreadable manifest the row has to be filled from the folder itself: name and ID from
// its path, creation time from the file system, and fixed values for the rest.
TEST(SessionCatalog, ADamagedRowIsNamedAfterItsFolderAndMadeWhenTheFolderWas) {
    TemporaryFolder root;
    const Date before = currentDate();
    std::filesystem::create_directories(root / "Meeting.auren");
    writeFile(root / "Meeting.auren" / "manifest.json", "{ not a manifest");
    // Leaves a second of slack, as the folder's time and currentDate() need not agree to the
    // fraction.
    const Date after = currentDate() + std::chrono::seconds(1);
    // The path ends in a dot and an empty part. Taking its last component as it stands would give
    // no usable name, yet the row must still be called Meeting.auren.
    const auto row = SessionCatalog::summary(root / "Meeting.auren" / "." / "", currentDate(), testsupport::testEnv());
    EXPECT_EQ(row.id, "Meeting");
    EXPECT_EQ(row.name, "Meeting.auren");
    EXPECT_EQ(row.manifestName, "Meeting.auren");
    EXPECT_EQ(row.state, SessionState::damaged);
    EXPECT_EQ(row.source, AudioSource::microphone);
    EXPECT_EQ(row.nameSource, MeetingNameSource::user);  // "Meeting.auren" is no name the system gives
    EXPECT_FALSE(row.jobInProgress);
    EXPECT_GE(row.createdAt, before);
    EXPECT_LE(row.createdAt, after);

    // A folder that cannot be looked at was made in 1970.
    const auto gone = SessionCatalog::summary(root / "Gone.auren", currentDate(), testsupport::testEnv());
    EXPECT_EQ(gone.id, "Gone");
    EXPECT_EQ(gone.createdAt, dateFromUnixSeconds(0));
    EXPECT_EQ(gone.nameSource, MeetingNameSource::user);
}

// A recording session's row while another process holds its locks.
TEST(SessionCatalog, ARecordingSessionsStateFollowsItsRecorder) {
    TemporaryFolder root;
    const std::string id = newUUIDString();
    // The manifest says recording for the whole test; only the lock and the status file change, so
    // they account for the different states.
    const auto folder = finishedSession(root.path(), id, "Call", 1'000, "recording");
    {
        // The writer lock alone makes the session count as capturing, with no status file present.
        // It is let go at the end of this block.
        const testsupport::LockHolderProcess writer(folder / ".writer.lock");
        const auto row = SessionCatalog::summary(folder, currentDate(), testsupport::testEnv());
        EXPECT_EQ(row.state, SessionState::recording);
        EXPECT_EQ(row.liveness, RecorderLiveness::capturing);
    }
    // The recorder died without its exit record.
    writeStatus(folder, id, RecorderPhase::recording, endedProcessID(), currentDate());
    auto row = SessionCatalog::summary(folder, currentDate(), testsupport::testEnv());
    EXPECT_EQ(row.state, SessionState::interrupted);
    EXPECT_EQ(row.liveness, RecorderLiveness::dead);
    // The status still holds a phase and a process ID, but they belong to a process that has
    // ended, so the row leaves both out.
    EXPECT_FALSE(row.phase);
    EXPECT_FALSE(row.pid);

    // An exited recorder shows no pid, whatever its status says.
    writeStatus(folder, id, RecorderPhase::exited, static_cast<std::int32_t>(::getpid()), currentDate());
    row = SessionCatalog::summary(folder, currentDate(), testsupport::testEnv());
    // An exit does not complete the session: the manifest was left at recording, and that reads as
    // interrupted.
    EXPECT_EQ(row.state, SessionState::interrupted);
    EXPECT_EQ(row.phase, RecorderPhase::exited);
    EXPECT_FALSE(row.pid);
}

// The job lock file in a support folder of the test's own.
struct JobLock {
    // Must be declared first: the members below are initialised from its path, and destruction
    // runs in reverse, so the environment scope ends before the folder does.
    TemporaryFolder support;
    // The variable applies to the whole process, so code that looks up the support folder finds
    // this one for as long as the struct lives.
    testsupport::EnvironmentScope supportDir{"AUREN_SUPPORT_DIR", support.path().string()};
    // Only the path is set here; a test writes the file when it wants a job recorded.
    std::filesystem::path file = support / "deep-transcription.lock";
};

// The lock file's content names the meeting and the kind of job, and the held lock says that the
// job is running. If the content cannot be read while the lock is held, the meeting is unknown and
// the general sentence appears on every row.
TEST(SessionCatalog, TheJobHoldingTheLockIsShownOnItsMeeting) {
    TemporaryFolder root;
    const std::string summarized = newUUIDString();
    const std::string other = newUUIDString();
    finishedSession(root.path(), summarized, "Summarized", 2'000, "complete");
    finishedSession(root.path(), other, "Other", 1'000, "complete");
    JobLock lock;
    // Lists anew on each call, so the result reflects the lock at that moment.
    const auto jobs = [&] {
        std::map<std::string, std::optional<std::string>> byID;
        for (const auto& row : SessionCatalog::list(root.path(), currentDate(), testsupport::testEnv())) byID[row.id] = row.jobInProgress;
        return byID;
    };
    EXPECT_EQ(jobs()[summarized], std::nullopt) << "free";

    // The ID is written in lower case while the session has it as generated, so the match must
    // ignore case.
    writeFile(lock.file, R"({"force":false,"kind":"summary","pid":1,"sessionID":")" + Unicode::lowercased(summarized) +
                             R"("})");
    {
        const testsupport::LockHolderProcess holder(lock.file);
        const auto byID = jobs();
        EXPECT_EQ(byID.at(summarized), "A summary of this meeting is being written.");
        // at() throws if the meeting was not listed, where the subscript operator would insert an
        // empty entry and let this pass.
        EXPECT_EQ(byID.at(other), std::nullopt);
    }
    // Replaces the record after the first holder has gone, with JSON that breaks off at once.
    writeFile(lock.file, "{");
    {
        const testsupport::LockHolderProcess holder(lock.file);
        for (const auto& [id, job] : jobs()) {
            EXPECT_EQ(job, "A background job (a summary, final transcript or echo removal) is starting.") << id;
        }
    }
}

// The job lock is probed through the lock step of the environment the
// listing is given, not the host's: a step that answers "held" shows the
// recorded job with no process holding the file.
TEST(SessionCatalog, TheJobLockIsProbedThroughTheGivenEnvironment) {
    TemporaryFolder root;
    const std::string summarized = newUUIDString();
    const auto folder = finishedSession(root.path(), summarized, "Summarized", 2'000, "complete");
    JobLock lock;
    // Stays in place for the whole test; what differs between the listings is the answer of the
    // lock step.
    writeFile(lock.file, R"({"force":false,"kind":"summary","pid":1,"sessionID":")" + summarized + R"("})");
    int probes = 0;
    SystemEnv held;
    held.files.lock = [&probes](int fd, int operation) {
        // Answers just the shared, non-blocking probe; other lock operations go to the real system
        // call.
        if (operation != (LOCK_SH | LOCK_NB)) return FileSteps::systemLock(fd, operation);
        ++probes;
        // A result of -1 with this errno is how flock reports a lock that someone else holds.
        errno = EWOULDBLOCK;
        return -1;
    };
    const std::string job = "A summary of this meeting is being written.";
    EXPECT_EQ(SessionCatalog::list(root.path(), currentDate(), held).at(0).jobInProgress, job);
    EXPECT_EQ(SessionCatalog::summary(folder, currentDate(), held).jobInProgress, job);
    // One probe for the list and one for the single row.
    EXPECT_EQ(probes, 2);
    // The same record without a holder shows no job, so a file left over from a finished job does
    // no harm.
    EXPECT_EQ(SessionCatalog::list(root.path(), currentDate(), testsupport::testEnv()).at(0).jobInProgress,
              std::nullopt)
        << "the host's lock step finds the file free";
}

// Tests the wording without files or locks. A holder without a kind is a final transcript,
// audioCleanup shares that sentence, and session IDs match regardless of case: 0a1b is 0A1B, but
// 0A1C is another meeting.
TEST(SessionCatalog, JobSentencesByKindAndSession) {
    using DeepTranscriptionLock::Holder;
    using DeepTranscriptionLock::State;
    const std::string id = "0A1B";
    const std::tuple<std::string, State, std::optional<std::string>> cases[] = {
        {"free", State::free(), std::nullopt},
        {"final transcript", State::heldBy(Holder{1, "0a1b", false, std::nullopt}),
         "A final transcript of this meeting is being made."},
        {"echo", State::heldBy(Holder{1, id, false, "echo"}), "The call's echo is being removed from this meeting."},
        {"audio clean-up", State::heldBy(Holder{1, id, false, "audioCleanup"}),
         "A final transcript of this meeting is being made."},
        {"another session", State::heldBy(Holder{1, "0A1C", false, "summary"}), std::nullopt},
    };
    for (const auto& [name, state, sentence] : cases) {
        EXPECT_EQ(SessionCatalog::Steps::jobInProgress(state, id), sentence) << name;
    }
}

// A row taken from the cache must not bring along the job state of the listing that stored it: the
// job is worked out again for each call and laid over the cached row.
TEST(SessionCatalog, ACachedRowShowsTheJobOfThisListing) {
    TemporaryFolder root;
    const std::string id = newUUIDString();
    finishedSession(root.path(), id, "Summarized", 2'000, "complete");
    JobLock lock;
    // Counts how often the reader runs, which shows whether a row was built anew or came from the
    // cache.
    int summaryReads = 0;
    const SessionCatalog::SummaryReader reader = [&](const std::filesystem::path&, const std::string&) {
        ++summaryReads;
        return SessionCatalog::SummaryRead{};
    };
    SessionCatalogCache cache;
    const Date now = currentDate();
    // Fills the cache while no job lock file exists, so the stored row has no job.
    EXPECT_FALSE(SessionCatalog::list(root.path(), now, testsupport::testEnv(), &cache, reader).at(0).jobInProgress);
    ASSERT_EQ(cache.count(), 1u);

    // Written in the support folder, so nothing in the session folder changes and the cached row
    // stays valid.
    writeFile(lock.file, R"({"force":true,"kind":"summary","pid":1,"sessionID":")" + id + R"("})");
    const testsupport::LockHolderProcess holder(lock.file);
    const auto rows = SessionCatalog::list(root.path(), now + std::chrono::seconds(1), testsupport::testEnv(), &cache, reader);
    EXPECT_EQ(summaryReads, 1) << "the second listing reads the row from the cache";
    EXPECT_EQ(rows.at(0).jobInProgress, "A summary of this meeting is being written.");
    // Reading a single session uses the same cache and also adds the current job.
    EXPECT_EQ(SessionCatalog::summary(rows.at(0).directory, now + std::chrono::seconds(2), testsupport::testEnv(), std::nullopt, &cache, reader)
                  .jobInProgress,
              "A summary of this meeting is being written.");
    // Still one: neither the second listing nor the single read asked the reader again.
    EXPECT_EQ(summaryReads, 1);
}

// The lookup has three answers: true for a match by folder name or manifest ID, false if no folder
// can be the session, and nothing if some folder could not be judged. A caller must not take the
// last for a no.
TEST(SessionCatalog, HasSessionByFolderNameOrManifest) {
    const std::string id = "00000000-0000-4000-8000-00000000000A";
    // Used for folder names and manifests while the lookup asks for the upper-case form, so these
    // matches depend on case being ignored.
    const std::string lowerID = Unicode::lowercased(id);
    struct Case {
        std::string name;
        std::function<void(const std::filesystem::path& root)> prepare;
        std::optional<bool> expected;
    };
    const auto manifestIn = [](const std::filesystem::path& folder, const std::string& bytes) {
        std::filesystem::create_directories(folder);
        writeFile(folder / "manifest.json", bytes);
    };
    const std::vector<Case> cases{
        {"empty root", [](const auto&) {}, false},
        {"folder name in another case", [&](const auto& root) { finishedSession(root, lowerID, "M", 1, "complete"); },
         true},
        {"manifest of a renamed folder",
         [&](const auto& root) { manifestIn(root / "Renamed.auren", R"({"id":")" + lowerID + R"(","other":[1]})"); },
         true},
        {"other sessions only",
         [&](const auto& root) {
             // None of these leaves a doubt: a different ID, a missing manifest and a manifest
             // that is a directory all count as not this session.
             finishedSession(root, newUUIDString(), "M", 1, "complete");
             std::filesystem::create_directories(root / "NoManifest.auren");
             std::filesystem::create_directories(root / "FolderManifest.auren" / "manifest.json");
         },
         false},
        {"another manifest over 1 MiB",
         [&](const auto& root) {
             // The padding alone is 1,048,576 bytes, and the JSON around it adds 21, which takes
             // the file just past the limit. Its ID is then not used, although it would not match.
             manifestIn(root / "Big.auren", R"({"id":"Big","pad":")" + std::string(1'048'576, 'x') + R"("})");
         },
         std::nullopt},
        {"another manifest that does not decode", [&](const auto& root) { manifestIn(root / "Bad.auren", "{}"); },
         std::nullopt},
        {"a match wins over an unsure folder",
         [&](const auto& root) {
             // Comes before Later.auren by name, so the search has to go on past a folder it
             // cannot judge before settling for an unsure answer.
             manifestIn(root / "Bad.auren", "[");
             manifestIn(root / "Later.auren", R"({"id":")" + id + R"("})");
         },
         true},
    };
    for (const auto& c : cases) {
        TemporaryFolder root;
        c.prepare(root.path());
        EXPECT_EQ(SessionCatalog::hasSession(id, root.path(), testsupport::testEnv()), c.expected) << c.name;
    }
    TemporaryFolder root;
    // Unlike list(), which gives an empty result here, the lookup does not claim that the session
    // is absent.
    EXPECT_EQ(SessionCatalog::hasSession(id, root / "missing", testsupport::testEnv()), std::nullopt) << "root cannot be listed";
}

// Listing a root drops the cache entries of folders it did not find there, so the cache does not
// grow with deleted sessions. Reading one session adds an entry and removes none.
TEST(SessionCatalog, AListingKeepsCacheEntriesOnlyForTheFoldersItFound) {
    TemporaryFolder root;
    const auto first = finishedSession(root.path(), newUUIDString(), "First", 1'000, "complete");
    const auto second = finishedSession(root.path(), newUUIDString(), "Second", 2'000, "complete");
    SessionCatalogCache cache;
    const Date now = currentDate();
    ASSERT_EQ(SessionCatalog::list(root.path(), now, testsupport::testEnv(), &cache).size(), 2u);
    EXPECT_EQ(cache.count(), 2u);

    // One session read alone prunes nothing.
    TemporaryFolder elsewhere;
    const auto alone = finishedSession(elsewhere.path(), newUUIDString(), "Alone", 3'000, "complete");
    SessionCatalog::summary(alone, now, testsupport::testEnv(), std::nullopt, &cache);
    // Two entries from the listing plus the one read alone.
    EXPECT_EQ(cache.count(), 3u);

    std::filesystem::remove_all(second);
    ASSERT_EQ(SessionCatalog::list(root.path(), now, testsupport::testEnv(), &cache).size(), 1u);
    // Two entries go at once: the deleted second session, and the one in the other root, which
    // this listing did not find either.
    EXPECT_EQ(cache.count(), 1u);
    std::filesystem::remove_all(first);
    // Even a listing that finds no folders prunes, so the last entry goes as well.
    EXPECT_TRUE(SessionCatalog::list(root.path(), now, testsupport::testEnv(), &cache).empty());
    EXPECT_EQ(cache.count(), 0u);
}

TEST(SessionCatalog, AWarmCacheStillSeesTheRecorderAndEveryChange) {
    // Listed an hour from now, every folder a case makes counts as settled,
    // so the second listing takes the folder's names from the first.
    struct Case {
        std::string name;
        // Prepares the folder before the first listing, so its effect is already in the cache.
        std::function<void(const std::filesystem::path&)> setup;
        // Makes the change between the listings. It returns the lock's holder when the change is a
        // lock, or null when it is a written file.
        std::function<std::unique_ptr<LockHolderProcess>(const std::filesystem::path&, const std::string& id)> change;
        std::function<void(const SessionSummary&)> expect;
    };
    const auto writerLock = [](const std::filesystem::path& folder) { return folder / ".writer.lock"; };
    const std::vector<Case> cases{
        {"an idle writer lock taken without any file changing",
         [&](const auto& folder) { writeFile(writerLock(folder), ""); },
         [&](const auto& folder, const auto&) { return std::make_unique<LockHolderProcess>(writerLock(folder)); },
         [](const SessionSummary& row) {
             EXPECT_EQ(row.liveness, RecorderLiveness::capturing);
             EXPECT_EQ(row.state, SessionState::recording);
         }},
        {"a writer lock made and taken", [](const auto&) {},
         [&](const auto& folder, const auto&) { return std::make_unique<LockHolderProcess>(writerLock(folder)); },
         [](const SessionSummary& row) { EXPECT_EQ(row.liveness, RecorderLiveness::capturing); }},
        {"a processing lock made and taken", [](const auto&) {},
         [](const auto& folder, const auto&) {
             // Without a recorder's status this lock means maintenance, and with the manifest
             // still at recording that gives the state processing.
             return std::make_unique<LockHolderProcess>(folder / ".processing.lock");
         },
         [](const SessionSummary& row) {
             EXPECT_EQ(row.liveness, RecorderLiveness::maintenance);
             EXPECT_EQ(row.state, SessionState::processing);
         }},
        {"an exited recorder's status written", [](const auto&) {},
         [](const auto& folder, const auto& id) {
             // Names a live process, but the phase exited decides, so the row is exited and not
             // running.
             writeStatus(folder, id, RecorderPhase::exited, static_cast<std::int32_t>(::getpid()), currentDate());
             return nullptr;
         },
         [](const SessionSummary& row) {
             EXPECT_EQ(row.liveness, RecorderLiveness::exited);
             EXPECT_EQ(row.phase, RecorderPhase::exited);
         }},
        {"an audio chunk grown in place",
         [](const auto& folder) { writeFile(folder / "audio" / "mic" / "c1.caf", std::string(100, 'x')); },
         [](const auto& folder, const auto&) {
             // Grows the file from 100 to 150 bytes under the same name, so the set of names in
             // the folder does not reveal the change.
             writeFile(folder / "audio" / "mic" / "c1.caf", std::string(150, 'x'));
             return nullptr;
         },
         [](const SessionSummary& row) { EXPECT_EQ(row.bytes, SessionCatalog::sizes(row.directory).bytes); }},
    };
    const Date later = currentDate() + std::chrono::hours(1);
    for (const auto& c : cases) {
        TemporaryFolder root;
        const std::string id = newUUIDString();
        // The status recording makes the state depend on liveness: interrupted at first, and
        // something else once a lock is taken.
        const auto folder = finishedSession(root.path(), id, "Call", 1'000, "recording");
        c.setup(folder);
        SessionCatalogCache cache;
        const auto first = SessionCatalog::list(root.path(), later, testsupport::testEnv(), &cache);
        ASSERT_EQ(first.size(), 1u) << c.name;
        EXPECT_EQ(first[0].liveness, RecorderLiveness::dead) << c.name;
        EXPECT_EQ(first[0].state, SessionState::interrupted) << c.name;
        EXPECT_EQ(cache.count(), 1u) << c.name;
        // With nothing changed, the cached listing has to equal the first in every field.
        EXPECT_EQ(SessionCatalog::list(root.path(), later, testsupport::testEnv(), &cache), first) << c.name << ": unchanged";

        // Keeps the lock held through both reads below; dropping the result would release it
        // before the listing.
        const auto held = c.change(folder, id);
        const auto rows = SessionCatalog::list(root.path(), later + std::chrono::seconds(1), testsupport::testEnv(), &cache);
        ASSERT_EQ(rows.size(), 1u) << c.name;
        SCOPED_TRACE(c.name);
        c.expect(rows[0]);
        // Read without a cache and for the same instant, so any difference would come from stale
        // cached data.
        EXPECT_EQ(rows[0], SessionCatalog::summary(folder, later + std::chrono::seconds(1), testsupport::testEnv())) << "as read afresh";
    }
}

}  // namespace SessionCatalogTests
}  // namespace auren

/*
 * Checks that deleting a session's audio or moving a session to the Trash does its steps in an
 * order that an interruption cannot spoil, and refuses while the session is locked elsewhere.
 * makeSession puts a finished session on disk, leaseOf takes the lease that deleteAudio and
 * moveToTrash ask for, and hold takes a single lock by name to play another process. File steps
 * are recorded or made to fail by a FaultPlan placed in the SystemEnv, and a callback usually
 * stands in for the Trash. Outcomes are read back from the disk, the audio-deleted record and a
 * LogCapture, which has to exist before the call whose lines it checks. Folders without a manifest
 * and failed starts have entry points of their own that take no lease.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileHooks.hpp"
#include "AurenStorage/Session/AudioDeletedRecord.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionDeletion.hpp"
#include "AurenStorage/Session/SessionLockFile.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/FileHooksEnv.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SessionDeletionTests {

using namespace auren::testsupport;
using namespace std::chrono;
using namespace std::chrono_literals;

// The upper-case letters matter: FoldersWithoutAManifest lowers them to get a name that is not
// accepted as a session ID. The ID also forms the folder name, sessionID + ".auren", and the
// recorder log name.
const std::string sessionID = "A1B2C3D4-E5F6-4789-8ABC-DEF012345678";

// A finished session with two chunks, voice data, screen and derived folders
// and an evaluation copy of its audio; no lock held.
fs::path makeSession(const TemporaryFolder& root) {
    auto archive = SessionArchive::create(root / "Sessions", {.name = "Standup",
                                                              .source = AudioSource::microphoneAndSystem,
                                                              .locale = "en-US",
                                                              .backend = SpeechBackend::speech,
                                                              .id = sessionID,
                                                              .env = testsupport::testEnv()});
    const auto session = archive->directory();
    writeFile(session / "audio/mic/c1.caf", "abc");
    writeFile(session / "audio/system/c2.caf", "def");
    // Both chunks start at 0, with 60 for the microphone and 45 for the system audio. The first
    // test relies on this overlap when it checks the recorded length.
    archive->registerChunk(chunk("c1", "mic", 0, 60));
    archive->registerChunk(chunk("c2", "system", 0, 45));
    archive->finish("complete", false);
    SessionVoiceData voice;
    voice.runID = "r1";
    voice.sessionID = sessionID;
    SessionSpeakerStore::writeVoiceData(voice, session, {.env = testsupport::testEnv()});
    fs::create_directories(session / "screen");
    fs::create_directories(session / "derived");
    // Only review-audio holds audio here. notes.json is written beside it so that a deletion that
    // took the whole review would be noticed.
    fs::create_directories(session / "eval/review/R1/review-audio");
    writeFile(session / "eval/review/R1/notes.json", "{}");
    fs::create_directories(session / "transcripts");
    writeFile(session / "transcripts/t1.json", "{}");
    return session;
}

// The wait is 0s, so a lease that is already taken is not waited for. Callers keep the returned
// pointer alive for as long as they pass *lease to a deletion.
std::shared_ptr<ProcessingLease> leaseOf(const fs::path& session) {
    return SessionArchive::acquireProcessingLease(session, 0s, testsupport::testEnv());
}

// The folder descriptor is needed only to take the lock and closes on return. The lock lasts as
// long as the caller keeps the returned descriptor, and an empty result means it was not obtained,
// so callers must store the result in a variable.
std::optional<UniqueFD> hold(const std::string& lock, const fs::path& session) {
    const UniqueFD folder = SessionLockFile::openSessionFolder(session, testsupport::testEnv());
    return SessionLockFile::acquire(lock, folder.get(), 0s, testsupport::testEnv());
}

TEST(SessionDeletion, DeleteAudioWritesTheRecordBeforeRemovingAnyAudio) {
    // Declared before the lease here and in the other tests, so it is destroyed after it: the
    // lease is dropped while its folder still exists.
    TemporaryFolder root;
    const auto session = makeSession(root);
    const auto lease = leaseOf(session);
    const std::string manifestBefore = readFile(session / "manifest.json");

    // With no step numbers given, the plan fails nothing and only logs the steps. The environment
    // below points to it, so it must outlive that inner scope.
    FaultPlan plan;
    LogCapture log;
    {
        const SystemEnv env = envWithHooks({.faultPlan = &plan});
        SessionDeletion::deleteAudio(session, *lease, env);
    }
    // The order in which entries of the session folder changed.
    std::vector<std::string> changes;
    // The log is compared by canonical path, because the temporary folder may be reached through a
    // symbolic link and the plain path would then match no entry.
    const std::string folder = AtomicFile::canonicalPath(session);
    for (const auto& entry : plan.log()) {
        // Only direct children of the session folder are kept. Work inside audio/mic, for example,
        // has another folder and is left out, so "audio" stands for the change to the audio folder
        // itself.
        if (entry.entry && entry.folder == folder) changes.push_back(*entry.entry);
    }
    // Gives the index of the first change to a name, or changes.size() if there was none. With the
    // changes audio-deleted.json, screen, audio, the name audio gives 2 and derived gives 3. A
    // name that never changed therefore also passes as later than the record, which is why the
    // disk is checked further down as well.
    const auto at = [&](const std::string& name) {
        return std::find(changes.begin(), changes.end(), name) - changes.begin();
    };
    ASSERT_LT(at("audio-deleted.json"), static_cast<std::ptrdiff_t>(changes.size()));
    EXPECT_LT(at("audio-deleted.json"), at("screen"));
    EXPECT_LT(at("audio-deleted.json"), at("derived"));
    EXPECT_LT(at("audio-deleted.json"), at("audio"));

    for (const char* gone : {"audio", "screen", "derived", "speakers/voice", "eval/review/R1/review-audio"}) {
        EXPECT_FALSE(entryExists(session / gone)) << gone;
    }
    for (const char* kept : {"transcripts/t1.json", "eval/review/R1/notes.json", "events.jsonl"}) {
        EXPECT_TRUE(entryExists(session / kept)) << kept;
    }
    // The manifest must stay the same byte for byte: that the audio is gone is told by the
    // separate record, not by an edit to the manifest.
    EXPECT_EQ(readFile(session / "manifest.json"), manifestBefore);
    const auto record = AudioDeletedRecord::read(session, sessionID, testsupport::testEnv());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->sessionID, sessionID);
    EXPECT_EQ(record->chunkCount, 2);
    // The chunks run side by side, so the length is the longer of 60 and 45, not their sum of 105.
    EXPECT_EQ(record->seconds, 60);
    EXPECT_EQ(permissionsOf(SessionPaths::audioDeleted(session)), 0600u);
    EXPECT_TRUE(log.contains("Session " + sessionID + ": deleted the audio of 2 chunks"));
    EXPECT_FALSE(SessionDeletion::audioDeletionUnfinished(session));
    // deleteAudio borrows the lease and leaves it with the caller, while the writer lock it needs
    // is given back before it returns.
    EXPECT_FALSE(lease->isReleased());
    EXPECT_FALSE(SessionLockFile::isHeld(".writer.lock", session, testsupport::testEnv()));
}

TEST(SessionDeletion, ARepeatedDeletionKeepsTheFirstRecord) {
    TemporaryFolder root;
    const auto session = makeSession(root);
    const auto lease = leaseOf(session);
    // The count 7 and length 12.5 differ on purpose from the 2 and 60 that this session would
    // give, and the date is long past, so any rewrite of the record would show in the comparison.
    const AudioDeletedRecord first{1, sessionID, sys_days{2020y / 1 / 2}, 7, 12.5};
    AtomicFile::write(AurenJSON::encode(first, true), SessionPaths::audioDeleted(session), 0600,
                      testsupport::testEnv());
    // A record while the audio folder is still there is just what an interrupted deletion leaves,
    // so the call below has real work to finish.
    EXPECT_TRUE(SessionDeletion::audioDeletionUnfinished(session));

    SessionDeletion::deleteAudio(session, *lease, testsupport::testEnv());
    EXPECT_EQ(AudioDeletedRecord::read(session, sessionID, testsupport::testEnv()), first);
    LogCapture log;
    SessionDeletion::deleteAudio(session, *lease, testsupport::testEnv());  // nothing left to remove
    EXPECT_EQ(AudioDeletedRecord::read(session, sessionID, testsupport::testEnv()), first);
    // The line still says 2, matching the registered chunks. The number cannot come from the kept
    // record, which says 7, nor from the audio files, which the previous call removed.
    EXPECT_TRUE(log.contains("Session " + sessionID + ": deleted the audio of 2 chunks"));
}

TEST(SessionDeletion, AnInterruptedDeletionReadsAsDeletedAndFinishesLater) {
    TemporaryFolder root;
    const auto session = makeSession(root);
    const auto lease = leaseOf(session);
    // The step at which the audio folder is removed, found on a twin session.
    std::set<int> failAudio;
    {
        // The twin is built by the same helper, so its deletion runs through the same steps in the
        // same order, and an index found here can be used on the real session. This needs the
        // order of steps to stay the same from run to run.
        TemporaryFolder probeRoot;
        const auto probe = makeSession(probeRoot);
        const auto probeLease = leaseOf(probe);
        FaultPlan counting;
        const SystemEnv env = envWithHooks({.faultPlan = &counting});
        SessionDeletion::deleteAudio(probe, *probeLease, env);
        const auto steps = counting.steps();
        for (std::size_t i = 0; i < steps.size(); ++i) {
            // The position in steps() is the number by which a FaultPlan picks the step to fail.
            // If "unlink audio" were the tenth step, the set would hold 9.
            if (steps[i] == "unlink audio") failAudio.insert(static_cast<int>(i));
        }
    }
    // An empty set would make the next plan fail nowhere. Stopping here shows that the step's name
    // or number changed, rather than leaving a puzzling failure later.
    ASSERT_EQ(failAudio.size(), 1u);
    {
        FaultPlan plan(failAudio);
        const SystemEnv env = envWithHooks({.faultPlan = &plan});
        EXPECT_TRUE(errorOf([&] { SessionDeletion::deleteAudio(session, *lease, env); }));
    }
    // The record alone decides that the audio counts as deleted, even though the folder is still
    // on disk. The separate unfinished check is what tells a later run that there is something
    // left to remove.
    EXPECT_TRUE(AudioDeletedRecord::isDeleted(session, sessionID, testsupport::testEnv()));
    EXPECT_TRUE(SessionDeletion::audioDeletionUnfinished(session));
    // The error must not leave a lock behind, or the second attempt below could not run.
    EXPECT_FALSE(SessionLockFile::isHeld(".writer.lock", session, testsupport::testEnv()));
    EXPECT_FALSE(SessionLockFile::isHeld(".speakers.lock", session, testsupport::testEnv()));

    // The same lease serves for the retry: a failed deletion does not use it up.
    SessionDeletion::deleteAudio(session, *lease, testsupport::testEnv());
    EXPECT_FALSE(SessionDeletion::audioDeletionUnfinished(session));
    EXPECT_FALSE(entryExists(session / "audio"));
}

TEST(SessionDeletion, NothingIsDeletedWhileTheMeetingIsRecording) {
    TemporaryFolder root;
    const auto session = makeSession(root);
    const auto lease = leaseOf(session);
    // Plays the recorder. The processing lease is already held by this test, so the refusals below
    // can come only from the writer lock.
    const auto writer = hold(".writer.lock", session);
    ASSERT_TRUE(writer);
    EXPECT_EQ(errorOf([&] { SessionDeletion::deleteAudio(session, *lease, testsupport::testEnv()); }),
              AurenError::unavailable("This meeting is still recording. Stop it before deleting its audio."));
    int trashed = 0;
    EXPECT_EQ(errorOf([&] {
                  // Counts calls instead of moving anything, so the test can prove that the Trash
                  // was never reached.
                  SessionDeletion::moveToTrash(session, *lease, root / "Logs", [&](const fs::path&, const SystemEnv&) { ++trashed; }, testsupport::testEnv());
              }),
              AurenError::unavailable("This meeting is still recording. Stop it before deleting it."));
    EXPECT_EQ(trashed, 0);
    // moveToTrash removes voice data before it moves the folder, so finding this file shows that
    // the writer lock is tested before the first removal.
    EXPECT_TRUE(entryExists(session / "speakers/voice/r1.json"));
    EXPECT_TRUE(entryExists(session / "audio/mic/c1.caf"));
    EXPECT_FALSE(entryExists(SessionPaths::audioDeleted(session)));

    // The lease use ended with the refusal: releasing it now takes effect.
    lease->release();
    EXPECT_TRUE(lease->isReleased());
}

TEST(SessionDeletion, AnUnusableRecordIsReplaced) {
    TemporaryFolder root;
    const auto session = makeSession(root);
    const auto lease = leaseOf(session);
    // This is valid JSON, but the count is negative and the session ID is missing, so it is the
    // content that makes the record unusable. A sound record would be kept, as
    // ARepeatedDeletionKeepsTheFirstRecord shows.
    writeFile(SessionPaths::audioDeleted(session), R"({"schemaVersion":1,"chunkCount":-4})");
    LogCapture log;
    SessionDeletion::deleteAudio(session, *lease, testsupport::testEnv());
    const auto record = AudioDeletedRecord::read(session, sessionID, testsupport::testEnv());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->chunkCount, 2);
    // Guards the index 0 used below. The replacement has to be the first line logged, ahead of the
    // usual deletion line; the reason after the last colon is not compared.
    ASSERT_FALSE(log.lines().empty());
    EXPECT_TRUE(log.lines()[0].message.starts_with("Session " + sessionID +
                                                   ": replacing an unusable audio-deleted.json: "));
    EXPECT_EQ(log.lines()[0].level, LogLevel::error);
}

TEST(SessionDeletion, ReviewCopiesGoOnlyWhereTheyCanBe) {
    TemporaryFolder root;
    const auto session = makeSession(root);
    const auto lease = leaseOf(session);
    // Two entries that the walk over the reviews must pass by without an error: a folder whose
    // name contains a space, and a plain file where a review folder would be. R1, made by
    // makeSession, is the one that still has to lose its copies.
    fs::create_directories(session / "eval/review/with space/review-audio");
    writeFile(session / "eval/review/R2", "a file, not a review");
    SessionDeletion::deleteAudio(session, *lease, testsupport::testEnv());
    EXPECT_TRUE(entryExists(session / "eval/review/with space/review-audio"));
    EXPECT_TRUE(entryExists(session / "eval/review/R2"));
    EXPECT_FALSE(entryExists(session / "eval/review/R1/review-audio"));

    fs::remove_all(session / "eval/review");
    // A plain file in place of the whole review folder is treated differently from the file R2
    // inside it: it is removed, while R2 stayed.
    writeFile(session / "eval/review", "not a folder");
    SessionDeletion::deleteAudio(session, *lease, testsupport::testEnv());
    EXPECT_FALSE(entryExists(session / "eval/review"));

    // No eval folder at all is an ordinary case and must not raise an error.
    fs::remove_all(session / "eval");
    EXPECT_NO_THROW(SessionDeletion::deleteAudio(session, *lease, testsupport::testEnv()));
}

// Runs `body` in a child process that cannot search `folder` (as another
// user when this one is root, whom permissions do not stop) and returns what
// it wrote to the pipe it is given.
std::string inChildDeniedFolder(const fs::path& root, const fs::path& folder, const std::function<std::string()>& body) {
    constexpr uid_t nobody = 65534;
    // Root first hands the whole tree to the other user, so that the child can use everything
    // except the one folder, which goes back to root. The iterator does not visit its starting
    // folder, so root is changed separately. lchown acts on a link itself and not on its target.
    if (::geteuid() == 0) {
        for (const auto& entry : fs::recursive_directory_iterator(root))
            EXPECT_EQ(::lchown(entry.path().c_str(), nobody, nobody), 0) << entry.path();
        EXPECT_EQ(::lchown(root.c_str(), nobody, nobody), 0);
        EXPECT_EQ(::lchown(folder.c_str(), 0, 0), 0);
    }
    // Mode 0 also stops an ordinary owner, so without root the child can keep the same user. It is
    // set before the fork so that the child never sees the folder open.
    EXPECT_EQ(::chmod(folder.c_str(), 0), 0);
    int channel[2];
    if (::pipe(channel) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        // The group has to change first: after setuid the process no longer has the right to
        // change it.
        if (::geteuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) ::_exit(2);
        const std::string said = body();
        // The child reports by exit status: 0 for a full write, 2 if it could not change user, 3
        // for a failed or short write. It leaves through _exit, so no destructors run in it and
        // its copy of the caller's TemporaryFolder does not act on the folder the parent still
        // uses.
        const bool written = ::write(channel[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
        ::_exit(written ? 0 : 3);
    }
    ::close(channel[1]);
    std::string said;
    char buffer[512];
    // read returns 0 only when every write end is closed, which is why the parent closed its own
    // copy first; otherwise this loop would wait forever. Reading before waitpid also keeps a
    // child with a long text from blocking on a full pipe.
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // An EXPECT does not leave the function, so the folder gets its mode back below even when the
    // child failed.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ::chmod(folder.c_str(), 0700);
    return said;
}

TEST(SessionDeletion, AnUnreadableReviewFolderIsNamedByItsPath) {
    TemporaryFolder root;
    const auto session = makeSession(root);
    // The body runs in another process, so only the returned text comes back, and the error's kind
    // is put in front of its message for that reason. The lease is taken in there too, by the
    // process that deletes.
    const std::string said = inChildDeniedFolder(root.path(), session / "eval", [&] {
        try {
            const auto lease = leaseOf(session);
            SessionDeletion::deleteAudio(session, *lease, testsupport::testEnv());
            return std::string("no error");
        } catch (const AurenError& error) {
            return std::string(error.kind() == AurenError::Kind::io ? "io: " : "other: ") + error.what();
        }
    });
    // Access is denied on eval, but the message names eval/review, the folder the deletion was
    // trying to read.
    EXPECT_EQ(said, "io: Could not read " + (session / "eval/review").string() + " to delete its audio copies.");
}

TEST(SessionDeletion, UnfinishedMeansARecordBesideAnAudioFolder) {
    TemporaryFolder root;
    // Made by hand, without a manifest or chunks, because the answer depends on just two entries:
    // the record and the audio folder.
    const auto session = root / "S.auren";
    fs::create_directories(session / "audio");
    EXPECT_FALSE(SessionDeletion::audioDeletionUnfinished(session));  // no record
    fs::create_directory(SessionPaths::audioDeleted(session));       // any entry of that name counts
    EXPECT_TRUE(SessionDeletion::audioDeletionUnfinished(session));
    fs::remove(session / "audio");
    fs::create_directories(root / "real-audio");
    // The link leads to a real folder, yet the answer is no: the entry itself is looked at and the
    // link is not followed.
    fs::create_directory_symlink(root / "real-audio", session / "audio");
    EXPECT_FALSE(SessionDeletion::audioDeletionUnfinished(session));
    // A session that does not exist gives false rather than an error.
    EXPECT_FALSE(SessionDeletion::audioDeletionUnfinished(root / "missing.auren"));
}

TEST(SessionDeletion, MovingToTheTrashRemovesVoiceDataFirstAndTheRecorderLogAfter) {
    TemporaryFolder root;
    const auto session = makeSession(root);
    const auto lease = leaseOf(session);
    const auto logs = root / "Logs";
    fs::create_directories(logs);
    writeFile(logs / ("recorder-" + sessionID + ".log"), "log");
    // Another recorder's log, which must survive: only the file carrying this session's ID may go.
    writeFile(logs / "recorder-other.log", "log");

    std::vector<fs::path> moved;
    LogCapture log;
    const SystemEnv* trashedWith = nullptr;
    // The callback runs at the moment of the move, so its checks see the state in between: the
    // voice data is already gone and both locks are still held. After the call that state can no
    // longer be observed.
    SessionDeletion::moveToTrash(session, *lease, logs, [&](const fs::path& url, const SystemEnv& env) {
        trashedWith = &env;
        EXPECT_FALSE(entryExists(session / "speakers/voice"));
        EXPECT_TRUE(SessionLockFile::isHeld(".speakers.lock", session, testsupport::testEnv()));
        EXPECT_TRUE(SessionLockFile::isHeld(".writer.lock", session, testsupport::testEnv()));
        moved.push_back(url);
        fs::rename(url, root / "trashed.auren");
    }, testsupport::testEnv());
    // Compares addresses, not contents, so an equal copy of the environment would not pass.
    EXPECT_EQ(trashedWith, &testsupport::testEnv()) << "the Trash is reached through the caller's environment";
    EXPECT_EQ(moved, std::vector<fs::path>{session});
    EXPECT_EQ(namesIn(logs), std::vector<std::string>{"recorder-other.log"});
    EXPECT_TRUE(log.contains("Session " + sessionID + ": moved to the Trash"));
    EXPECT_TRUE(log.contains("Session " + sessionID + ": deleted the recorder log"));
    // The folder was renamed by the callback, so the lock files are now found under the new name.
    EXPECT_FALSE(SessionLockFile::isHeld(".writer.lock", root / "trashed.auren", testsupport::testEnv()));
    EXPECT_FALSE(SessionLockFile::isHeld(".speakers.lock", root / "trashed.auren", testsupport::testEnv()));
}

TEST(SessionDeletion, AFailedMoveLeavesTheSessionWithoutVoiceData) {
    TemporaryFolder root;
    const auto session = makeSession(root);
    const auto lease = leaseOf(session);
    fs::create_directories(root / "Logs");
    writeFile(root / "Logs" / ("recorder-" + sessionID + ".log"), "log");
    const auto refused = AurenError::io("Cannot move it to the Trash: no Trash.");
    // The callback's error must reach the caller unchanged.
    EXPECT_EQ(errorOf([&] {
                  SessionDeletion::moveToTrash(session, *lease, root / "Logs", [&](const fs::path&, const SystemEnv&) { throw refused; }, testsupport::testEnv());
              }),
              refused);
    EXPECT_TRUE(entryExists(session / "manifest.json"));
    // Voice data goes before the move and is not brought back when the move fails. The recorder
    // log is removed only after a move that worked, so it is still there.
    EXPECT_FALSE(entryExists(session / "speakers/voice"));
    EXPECT_TRUE(entryExists(root / "Logs" / ("recorder-" + sessionID + ".log")));
    EXPECT_FALSE(SessionLockFile::isHeld(".writer.lock", session, testsupport::testEnv()));
}

TEST(SessionDeletion, MovingToARealTrash) {
    TemporaryFolder root;
    const auto session = makeSession(root);
    const auto lease = leaseOf(session);
    // Points the Trash into the temporary folder, so the user's own Trash is not touched. Nothing
    // creates this folder beforehand, so systemTrash has to make it and its files and info
    // folders.
    const auto data = root / "data";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    SessionDeletion::moveToTrash(session, *lease, root / "no-logs", SessionDeletion::systemTrash, testsupport::testEnv());
    ::unsetenv("XDG_DATA_HOME");

    const std::string name = sessionID + ".auren";
    const auto trashed = data / "Trash/files" / name;
    EXPECT_FALSE(entryExists(session));
    EXPECT_TRUE(entryExists(trashed / "manifest.json"));
    EXPECT_FALSE(entryExists(trashed / "speakers/voice"));
    const std::string info = readFile(data / "Trash/info" / (name + ".trashinfo"));
    // The session has already left this path, so canonicalPath is given a path whose last part no
    // longer exists.
    const std::string prefix = "[Trash Info]\nPath=" + AtomicFile::canonicalPath(session) + "\nDeletionDate=";
    ASSERT_TRUE(info.starts_with(prefix)) << info;
    const std::string date = info.substr(prefix.size());
    // Local time, to the second: 2024-05-01T10:00:00 and a line feed.
    ASSERT_EQ(date.size(), 20u) << date;
    // In the example above, index 4 is the first hyphen, 10 the T, 13 the first colon and 19 the
    // line feed. The size check before this keeps these indexes in range.
    EXPECT_EQ(date[4], '-');
    EXPECT_EQ(date[10], 'T');
    EXPECT_EQ(date[13], ':');
    EXPECT_EQ(date.back(), '\n');
}

TEST(SessionDeletion, LacksManifestLooksAtTheEntryItself) {
    TemporaryFolder root;
    const auto folder = root / "x.auren";
    fs::create_directories(folder);
    EXPECT_TRUE(SessionDeletion::lacksManifest(folder, testsupport::testEnv()));
    // A link does not count as a manifest; this one also points to nothing.
    fs::create_symlink(root / "elsewhere", folder / "manifest.json");
    EXPECT_TRUE(SessionDeletion::lacksManifest(folder, testsupport::testEnv()));
    // The link has to go first, so that the write creates a regular file in the folder rather than
    // going through the link.
    fs::remove(folder / "manifest.json");
    writeFile(folder / "manifest.json", "{}");
    EXPECT_FALSE(SessionDeletion::lacksManifest(folder, testsupport::testEnv()));
    // A missing folder is an error and not a plain true, so it cannot be mistaken for a folder
    // that merely lacks its manifest.
    EXPECT_EQ(errorOf([&] { SessionDeletion::lacksManifest(root / "missing.auren", testsupport::testEnv()); }),
              AurenError::invalidInput("The session folder is missing or is not a regular folder."));
}

TEST(SessionDeletion, FoldersWithoutAManifest) {
    TemporaryFolder root;
    const auto logs = root / "Logs";
    fs::create_directories(logs);
    std::vector<fs::path> moved;
    // Only notes the path and moves nothing, so the folders can still be examined at their old
    // place after the call.
    const auto trash = [&](const fs::path& url, const SystemEnv&) { moved.push_back(url); };

    // The second name is the bare suffix with nothing before it, and it is refused just like a
    // name without the suffix.
    for (const char* name : {"notes", ".auren"}) {
        fs::create_directories(root / name);
        EXPECT_EQ(errorOf([&] { SessionDeletion::moveToTrashWithoutManifest(root / name, logs, trash, testsupport::testEnv()); }),
                  AurenError::invalidInput(std::string(name) + " is not a .auren folder."));
    }
    const auto withManifest = root / "m.auren";
    fs::create_directories(withManifest);
    writeFile(withManifest / "manifest.json", "{}");
    EXPECT_EQ(errorOf([&] { SessionDeletion::moveToTrashWithoutManifest(withManifest, logs, trash, testsupport::testEnv()); }),
              AurenError::invalidInput("m.auren has a manifest; delete it as a session."));
    // Covers the three refusals so far: none of them may have reached the Trash.
    EXPECT_TRUE(moved.empty());

    // A linked manifest does not count; the ID comes from the folder name.
    const auto linked = root / (sessionID + ".auren");
    fs::create_directories(linked / "speakers/voice");
    fs::create_symlink(root / "elsewhere", linked / "manifest.json");
    writeFile(logs / ("recorder-" + sessionID + ".log"), "");
    LogCapture log;
    SessionDeletion::moveToTrashWithoutManifest(linked, logs, trash, testsupport::testEnv());
    EXPECT_EQ(moved, std::vector<fs::path>{linked});
    EXPECT_FALSE(entryExists(linked / "speakers/voice"));
    EXPECT_TRUE(log.contains("Session " + sessionID + ": folder without a manifest moved to the Trash"));
    EXPECT_FALSE(entryExists(logs / ("recorder-" + sessionID + ".log")));
    // This entry point is given no lease, so it has to take the processing lock itself and let go
    // of it together with the other two.
    for (const char* lock : {".processing.lock", ".writer.lock", ".speakers.lock"}) {
        EXPECT_FALSE(SessionLockFile::isHeld(lock, linked, testsupport::testEnv())) << lock;
    }

    // A lower-case UUID is no session ID: no recorder log is touched.
    std::string lower = sessionID;
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto unnamed = root / (lower + ".auren");
    fs::create_directories(unnamed);
    // A log that fits the lower-case name is put there so that leaving it alone can be checked. In
    // the log line, "unknown" takes the place of the ID.
    writeFile(logs / ("recorder-" + lower + ".log"), "");
    LogCapture second;
    SessionDeletion::moveToTrashWithoutManifest(unnamed, logs, trash, testsupport::testEnv());
    EXPECT_TRUE(second.contains("Session unknown: folder without a manifest moved to the Trash"));
    EXPECT_TRUE(entryExists(logs / ("recorder-" + lower + ".log")));

    const auto busy = root / "busy.auren";
    fs::create_directories(busy);
    // Held in a named variable so that the lock lasts through the call below.
    const auto processing = hold(".processing.lock", busy);
    EXPECT_EQ(errorOf([&] { SessionDeletion::moveToTrashWithoutManifest(busy, logs, trash, testsupport::testEnv()); }),
              AurenError::unavailable("Another Murmel process is processing this session."));
}

TEST(SessionDeletion, TheRecorderLogIsLeftAloneWhenItCannotBeFound) {
    TemporaryFolder root;
    const auto session = makeSession(root);
    const auto lease = leaseOf(session);
    LogCapture log;
    // The log folder is missing.
    SessionDeletion::moveToTrash(session, *lease, root / "missing", [&](const fs::path& url, const SystemEnv&) {
        fs::rename(url, root / "gone.auren");
    }, testsupport::testEnv());
    // A missing log folder is passed over in silence: neither a deletion nor a failure is reported
    // for the recorder log, and the move itself still succeeds.
    for (const auto& line : log.lines()) EXPECT_EQ(line.message.find("recorder log"), std::string::npos);
}

// A recording's session folder as a start leaves it: the setup files, the
// status, the control folder; finished as `status`, no lock held.
fs::path startedSession(const TemporaryFolder& root, const std::string& status,
                        const std::function<void(SessionArchive&)>& recorded = {}) {
    auto archive = SessionArchive::create(root / "Sessions", {.name = "Standup",
                                                              .source = AudioSource::microphoneAndSystem,
                                                              .locale = "en-US",
                                                              .backend = SpeechBackend::speech,
                                                              .id = sessionID,
                                                              .env = testsupport::testEnv()});
    const auto session = archive->directory();
    // An event alone does not count as something recorded: the first case of the next test has
    // this event and is still removed.
    archive->recordEvent("startFailed", {{"error", "The capture failed."}});
    writeFile(session / "meeting.json", "{}");
    writeFile(session / "status.json", "{}");
    fs::create_directories(session / "control");
    // Runs before finish, while the archive is still open, as a real recording would. The check is
    // needed because calling an empty std::function throws.
    if (recorded) recorded(*archive);
    archive->finish(status, false);
    return session;
}

TEST(SessionDeletion, OnlyAFailedStartThatRecordedNothingIsRemoved) {
    // Each later case differs from the first in one respect, either something left in the folder
    // or another final status, and that alone must keep the session. Audio files count even when
    // no chunk was registered for them, since a start may fail between writing and registering.
    const struct {
        std::string what;
        std::string status;
        std::function<void(SessionArchive&)> recorded;
        bool removed;
    } cases[] = {
        {"nothing recorded", "failed", {}, true},
        {"a registered chunk", "failed",
         [](SessionArchive& a) {
             writeFile(a.directory() / "audio/mic/c1.caf", "abc");
             a.registerChunk(chunk("c1", "mic", 0, 30));
         },
         false},
        {"a microphone chunk not yet registered", "failed",
         [](SessionArchive& a) { writeFile(a.directory() / "audio/mic/000001.caf", "abc"); }, false},
        {"a system chunk not yet registered", "failed",
         [](SessionArchive& a) { writeFile(a.directory() / "audio/system/000001.caf", "abc"); }, false},
        {"a screen frame", "failed",
         [](SessionArchive& a) {
             fs::create_directories(a.directory() / "screen");
             writeFile(a.directory() / "screen/frame.png", "x");
         },
         false},
        {"a transcript", "failed", [](SessionArchive& a) { writeFile(a.directory() / "transcripts/t1.json", "{}"); },
         false},
        {"a recording that ended incomplete", "incomplete", {}, false},
        {"a recording saved as audio only", "audioOnly", {}, false},
    };
    // The session ID is the same in all cases, so each one gets a new temporary folder.
    for (const auto& c : cases) {
        TemporaryFolder root;
        const auto session = startedSession(root, c.status, c.recorded);
        EXPECT_EQ(SessionDeletion::removeFailedStart(session, testsupport::testEnv()), c.removed) << c.what;
        EXPECT_EQ(fs::exists(session), !c.removed) << c.what;
        // Only the session's own folder may go, never the Sessions folder around it.
        EXPECT_TRUE(fs::exists(root / "Sessions")) << c.what;
    }
}

TEST(SessionDeletion, AFailedStartStaysWhileHeldOrUnreadable) {
    {
        TemporaryFolder root;
        const auto session = startedSession(root, "failed");
        // Overwritten after finish, so the status "failed" can no longer be read. When in doubt
        // the folder stays, and the answer is false rather than an error.
        writeFile(session / "manifest.json", "{not json");
        EXPECT_FALSE(SessionDeletion::removeFailedStart(session, testsupport::testEnv()));
        EXPECT_TRUE(fs::exists(session / "events.jsonl"));
    }
    // Any one of the three locks is enough to keep the session. The removal takes no lease, so
    // even a held processing lock makes it return false.
    for (const std::string lock : {".processing.lock", ".writer.lock", ".speakers.lock"}) {
        TemporaryFolder root;
        const auto session = startedSession(root, "failed");
        const auto held = hold(lock, session);
        ASSERT_TRUE(held.has_value()) << lock;
        EXPECT_FALSE(SessionDeletion::removeFailedStart(session, testsupport::testEnv())) << lock;
        EXPECT_TRUE(fs::exists(session / "manifest.json")) << lock;
    }
    TemporaryFolder root;
    // Not even the Sessions folder exists here. A missing session gives false, while the temporary
    // folder itself, passed below as if it were a session, is rejected as invalid input.
    EXPECT_FALSE(SessionDeletion::removeFailedStart(root / "Sessions" / (sessionID + ".auren"), testsupport::testEnv()));
    EXPECT_EQ(errorOf([&] { SessionDeletion::removeFailedStart(root.path(), testsupport::testEnv()); })->kind(),
              AurenError::Kind::invalidInput);
}

}  // namespace SessionDeletionTests
}  // namespace auren

/*
 * Opens session archives that are no longer being recorded for further changes, and checks what
 * has to be true first. The path goes from a fixture session, through a processing lease, to a
 * maintenance archive that holds the writer lock until it is released or its body ends. A caller
 * may read the manifest and the journal beforehand and pass them in as snapshots; the tests change
 * the files in between to see that stale ones are not used. Others cover refusals: a session still
 * marked as recording, a second writer, a lease for another session and an unsafe folder layout.
 */
#include <gtest/gtest.h>

#include <functional>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Session/ArchiveStatus.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "Support/ChildProcess.hpp"
#include "SessionRecoveryFixture.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SessionMaintenanceTests {

using namespace auren::testsupport;
using namespace auren::testsupport::recovery;

const auto unsafeLayout = AurenError::invalidInput("Archive contains an unsafe or incomplete directory layout.");

fs::path sessionIn(const fs::path& root, const std::string& status) {
    const auto archive = SessionArchive::create(root, {.name = "Standup",
                                                       .source = AudioSource::microphone,
                                                       .locale = "en-US",
                                                       .backend = SpeechBackend::speech,
                                                       .id = sessionID,
                                                       .env = testsupport::testEnv()});
    addChunk(*archive, 1, true);
    // A new archive is already marked as recording, so only the writer lock is dropped, as if the
    // recorder had stopped without finishing. Any other status goes through finish, which also
    // ends the writer.
    if (status == ArchiveStatus::recording) {
        archive->releaseLock();
    } else {
        archive->finish(status, false);
    }
    return archive->directory();
}

std::shared_ptr<ProcessingLease> leaseOn(const fs::path& session) {
    return SessionArchive::acquireProcessingLease(session, std::chrono::seconds(1), testsupport::testEnv());
}

TEST(SessionMaintenance, OpensFinishedSessionsAndContinuesTheirNumbering) {
    // firstSequence is the number the next recorded event must get; repairs tells whether a torn
    // tail has to be saved to a backup file.
    struct Case {
        std::string status;
        std::string journal;
        std::int64_t firstSequence;
        bool repairs;
    };
    const auto line = [](std::int64_t sequence) { return AurenJSON::line(ArchiveEvent{sequence, {}, "marker", {}}); };
    // After 40 and 41 comes 42, and an empty journal starts at 1. In the last case the
    // half-written line carries no usable number, so counting goes on from 7 to 8, and the tail is
    // removed with a backup made.
    const std::vector<Case> cases{
        {ArchiveStatus::complete, "", 1, false},
        {ArchiveStatus::processing, line(40) + line(41), 42, false},
        {ArchiveStatus::interrupted, line(7) + "{\"torn", 8, true},
    };
    for (const auto& test : cases) {
        TemporaryFolder root;
        const auto session = sessionIn(root.path(), test.status);
        writeFile(SessionPaths::events(session), test.journal);
        const auto lease = leaseOn(session);
        SessionArchive::withMaintenanceArchive(session, *lease, [&](const std::shared_ptr<SessionArchive>& archive) {
            EXPECT_TRUE(SessionArchive::isActive(session, testsupport::testEnv()));
            EXPECT_EQ(archive->id(), sessionID);
            archive->recordEvent("marker", {});
        }, testsupport::testEnv());
        EXPECT_FALSE(SessionArchive::isActive(session, testsupport::testEnv())) << test.status;
        const EventJournal journal = SessionArchive::readEvents(session, testsupport::testEnv());
        EXPECT_FALSE(journal.tornTail) << test.status;
        EXPECT_EQ(journal.events.back().sequence, test.firstSequence) << test.status;
        bool tornBackup = false;
        for (const auto& name : namesIn(session)) tornBackup = tornBackup || name.starts_with("events.torn-");
        EXPECT_EQ(tornBackup, test.repairs) << test.status;
    }
}

TEST(SessionMaintenance, AJournalReadBeforeTheWriterOpensCountsOnlyWhileItsBytesAreUnchanged) {
    struct Case {
        std::string name;
        std::optional<std::string> before;  // the journal when the snapshot is taken; none: no file
        std::string after;                  // the journal when the writer opens
        std::int64_t firstSequence;
        bool repairs;
    };
    const auto line = [](std::int64_t sequence) { return AurenJSON::line(ArchiveEvent{sequence, {}, "marker", {}}); };
    // In the second case a stale snapshot ending at 41 would give out 42 twice, so 43 is expected.
    // In the third the snapshot still has a torn line, while the file has a whole event 8; going
    // by the snapshot would reuse 8 and repair a sound journal, so 9 and no backup are expected.
    const std::vector<Case> cases{
        {"unchanged", line(40) + line(41), line(40) + line(41), 42, false},
        {"an event appended since", line(40) + line(41), line(40) + line(41) + line(42), 43, false},
        {"a torn line finished since", line(7) + "{\"torn", line(7) + line(8), 9, false},
        {"a torn line left", line(7) + "{\"torn", line(7) + "{\"torn", 8, true},
        {"no journal then", std::nullopt, line(3), 4, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        TemporaryFolder root;
        const auto session = sessionIn(root.path(), ArchiveStatus::complete);
        if (test.before) {
            writeFile(SessionPaths::events(session), *test.before);
        } else {
            // A missing journal and an empty one differ: the snapshot's bytes are then nullopt,
            // not an empty string.
            fs::remove(SessionPaths::events(session));
        }
        const ManifestSnapshot manifest = SessionArchive::readManifestSnapshot(session, testsupport::testEnv());
        const JournalSnapshot snapshot = SessionArchive::readEventSnapshot(session, testsupport::testEnv());
        EXPECT_EQ(snapshot.bytes, test.before);
        EXPECT_EQ(snapshot.journal, SessionArchive::readEvents(session, testsupport::testEnv()));
        // Written after the snapshots and before the writer opens, which is the gap under test.
        // The unchanged case writes the same bytes again.
        writeFile(SessionPaths::events(session), test.after);

        const auto lease = leaseOn(session);
        const auto archive = SessionArchive::openForMaintenance(session, *lease, manifest, snapshot,
                                                                testsupport::testEnv());
        archive->recordEvent("marker", {});
        archive->releaseLock();
        const EventJournal journal = SessionArchive::readEvents(session, testsupport::testEnv());
        EXPECT_FALSE(journal.tornTail);
        // Appending straight after a torn tail would join the new event to the broken line and
        // leave it unreadable, so this also checks that the tail went first.
        EXPECT_EQ(journal.unreadableLines, 0);
        EXPECT_EQ(journal.events.back().sequence, test.firstSequence);
        bool tornBackup = false;
        for (const auto& name : namesIn(session)) tornBackup = tornBackup || name.starts_with("events.torn-");
        EXPECT_EQ(tornBackup, test.repairs);
    }
}

TEST(SessionMaintenance, AManifestReadBeforeTheWriterOpensCountsOnlyWhileItsBytesAreUnchanged) {
    struct Case {
        std::string name;
        // Runs between reading the snapshots and opening the writer. It has to give back any lease
        // it takes, since the test asks for its own right afterwards.
        std::function<void(const fs::path& session)> meanwhile;
        std::optional<AurenError> error;
        std::string meetingName;  // after the writer finished
    };
    const std::vector<Case> cases{
        {"unchanged", [](const fs::path&) {}, std::nullopt, "Standup"},
        {"renamed since",
         [](const fs::path& session) {
             const auto lease = leaseOn(session);
             SessionArchive::withMaintenanceArchive(
                 session, *lease, [](const auto& archive) { archive->setName("Retro"); }, testsupport::testEnv());
         },
         std::nullopt, "Retro"},
        {"marked as recording since",
         [](const fs::path& session) {
             // Written to the file directly, without a writer, so the snapshot still says complete
             // while the disk says recording. The open must go by the disk and refuse.
             auto manifest = SessionArchive::readManifest(session, testsupport::testEnv());
             manifest.status = ArchiveStatus::recording;
             writeFile(SessionPaths::manifest(session), AurenJSON::encode(manifest, true));
         },
         AurenError::invalidInput("This archive is still marked as recording; recover it first."), "Standup"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        TemporaryFolder root;
        const auto session = sessionIn(root.path(), ArchiveStatus::complete);
        const ManifestSnapshot manifest = SessionArchive::readManifestSnapshot(session, testsupport::testEnv());
        EXPECT_EQ(manifest.manifest, SessionArchive::readManifest(session, testsupport::testEnv()));
        EXPECT_EQ(manifest.bytes, readFile(SessionPaths::manifest(session)));
        const JournalSnapshot journal = SessionArchive::readEventSnapshot(session, testsupport::testEnv());
        test.meanwhile(session);

        const auto lease = leaseOn(session);
        std::shared_ptr<SessionArchive> archive;
        EXPECT_EQ(errorOf([&] { archive = SessionArchive::openForMaintenance(session, *lease, manifest, journal,
                                                                             testsupport::testEnv()); }),
                  test.error);
        if (archive) archive->finish(ArchiveStatus::recovered, false);
        EXPECT_FALSE(SessionArchive::isActive(session, testsupport::testEnv()));
        const auto after = SessionArchive::readManifest(session, testsupport::testEnv());
        // finish writes the manifest again. Working from the stale snapshot would put "Standup"
        // back over "Retro".
        EXPECT_EQ(after.name, test.meetingName);
        // A refused open leaves the recording mark in place; only a writer that opened gets as far
        // as recovered.
        EXPECT_EQ(after.status, test.error ? ArchiveStatus::recording : ArchiveStatus::recovered);
        EXPECT_EQ(after.chunks, manifest.manifest.chunks);
    }
}

TEST(SessionMaintenance, ARecordingSessionMustBeRecoveredFirst) {
    TemporaryFolder root;
    const auto session = sessionIn(root.path(), ArchiveStatus::recording);
    const auto lease = leaseOn(session);
    EXPECT_EQ(errorOf([&] { SessionArchive::openForMaintenance(session, *lease, testsupport::testEnv()); }),
              AurenError::invalidInput("This archive is still marked as recording; recover it first."));
    EXPECT_FALSE(SessionArchive::isActive(session, testsupport::testEnv()));

    // Recovery uses the same lease and must let the writer go again, or the open that follows
    // would find it busy.
    SessionArchive::recover(session, *lease, testsupport::testEnv());
    const auto archive = SessionArchive::openForMaintenance(session, *lease, testsupport::testEnv());
    archive->setStatus(ArchiveStatus::complete);
    archive->releaseLock();
    EXPECT_EQ(SessionArchive::readManifest(session, testsupport::testEnv()).status, ArchiveStatus::complete);
}

TEST(SessionMaintenance, ABodyThatThrowsStillReleasesTheWriter) {
    TemporaryFolder root;
    const auto session = sessionIn(root.path(), ArchiveStatus::complete);
    const auto lease = leaseOn(session);
    EXPECT_THROW(SessionArchive::withMaintenanceArchive(session, *lease,
                                                        [](const auto&) -> int { throw std::runtime_error("body"); },
                                                        testsupport::testEnv()),
                 std::runtime_error);
    EXPECT_FALSE(SessionArchive::isActive(session, testsupport::testEnv()));
    // A second run under the same lease shows that the lock is usable again and that the body's
    // result is passed through.
    EXPECT_EQ(SessionArchive::withMaintenanceArchive(session, *lease, [](const auto&) { return 7; },
                                                     testsupport::testEnv()), 7);
}

TEST(SessionMaintenance, OneWriterAtATimeAndTheLeaseMustFit) {
    TemporaryFolder root;
    const auto session = sessionIn(root / "a", ArchiveStatus::complete);
    const auto lease = leaseOn(session);
    const std::chrono::nanoseconds noWait(0);
    {
        const auto first = SessionArchive::openForMaintenance(session, *lease, noWait, testsupport::testEnv());
        EXPECT_EQ(errorOf([&] { SessionArchive::openForMaintenance(session, *lease, noWait, testsupport::testEnv()); }),
                  AurenError::unavailable("Session archive already has an active writer."));
        EXPECT_EQ(errorOf([&] {
                      SessionArchive::withMaintenanceArchive(session, *lease, [](const auto&) { return 0; }, noWait,
                                                             testsupport::testEnv());
                  }),
                  AurenError::unavailable("Session archive already has an active writer."));
        // Another process sees the writer too.
        EXPECT_EQ(ChildProcess::run(probeProgram(), {"writer", session.string()}), 1);
        first->releaseLock();
    }
    EXPECT_EQ(ChildProcess::run(probeProgram(), {"writer", session.string()}), 0);

    // Both sessions are made with the same id, so the lease has to be tied to something other than
    // the id to tell them apart.
    const auto other = sessionIn(root / "b", ArchiveStatus::complete);
    EXPECT_EQ(errorOf([&] { SessionArchive::openForMaintenance(other, *lease, noWait, testsupport::testEnv()); }),
              AurenError::invalidInput("The processing lease belongs to another session."));
    EXPECT_FALSE(SessionArchive::isActive(other, testsupport::testEnv()));
    // The lease is not used up by the refusal.
    lease->verify(session);
}

TEST(SessionMaintenance, TheLayoutMustBeSafe) {
    struct Case {
        std::string name;
        std::function<void(const fs::path& session, const fs::path& root)> change;
        bool opens;
    };
    // A session without audio still opens, whether the whole tree or just audio/mic is gone. What
    // is there must be a real folder, and exports may not be missing.
    const std::vector<Case> cases{
        {"audio deleted", [](const fs::path& s, const fs::path&) { fs::remove_all(s / "audio"); }, true},
        {"audio/mic absent", [](const fs::path& s, const fs::path&) { fs::remove_all(s / "audio/mic"); }, true},
        {"exports missing", [](const fs::path& s, const fs::path&) { fs::remove(s / "exports"); }, false},
        {"transcripts a link",
         [](const fs::path& s, const fs::path& root) {
             // Plain remove works because the folder is still empty. The link's target is a real
             // folder, so the link itself is what is refused.
             fs::remove(s / "transcripts");
             fs::create_directory(root / "elsewhere");
             fs::create_directory_symlink(root / "elsewhere", s / "transcripts");
         },
         false},
        {"audio/mic a file",
         [](const fs::path& s, const fs::path&) {
             fs::remove_all(s / "audio/mic");
             writeFile(s / "audio/mic", "x");
         },
         false},
        {"audio a link",
         [](const fs::path& s, const fs::path& root) {
             // The audio is moved, not deleted, so the link leads to the complete tree and is
             // still refused.
             fs::rename(s / "audio", root / "audio");
             fs::create_directory_symlink(root / "audio", s / "audio");
         },
         false},
    };
    for (const auto& test : cases) {
        TemporaryFolder root;
        const auto session = sessionIn(root / "sessions", ArchiveStatus::complete);
        // The lease is taken while the layout is intact, so an error below can only come from
        // opening the writer.
        const auto lease = leaseOn(session);
        test.change(session, root.path());
        // On success the temporary archive gives its writer lock back at once; on failure
        // releaseLock is never reached.
        const auto error = errorOf([&] { SessionArchive::openForMaintenance(session, *lease,
                                                                            testsupport::testEnv())->releaseLock(); });
        if (test.opens) {
            EXPECT_FALSE(error) << test.name << ": " << error->message();
        } else {
            EXPECT_EQ(error, unsafeLayout) << test.name;
        }
    }
}

TEST(SessionMaintenance, IsActiveNeedsAFolder) {
    TemporaryFolder root;
    writeFile(root / "file", "x");
    // A file and a missing path are errors, not a plain false, so a caller cannot mistake a wrong
    // path for an idle session.
    EXPECT_EQ(errorOf([&] { SessionArchive::isActive(root / "file", testsupport::testEnv()); }), unsafeLayout);
    EXPECT_EQ(errorOf([&] { SessionArchive::isActive(root / "missing", testsupport::testEnv()); }), unsafeLayout);
    const auto session = sessionIn(root / "s", ArchiveStatus::complete);
    // With the lock file gone the session counts as idle, and the probe must not create the file
    // again.
    fs::remove(session / ".writer.lock");
    EXPECT_FALSE(SessionArchive::isActive(session, testsupport::testEnv()));
    EXPECT_FALSE(entryExists(session / ".writer.lock"));
}

}  // namespace SessionMaintenanceTests
}  // namespace auren

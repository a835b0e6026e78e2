/*
 * Builds session folders as an interrupted or finished writer leaves them, runs
 * SessionArchive::recover or SessionArchive::open on them, and compares the manifest, the event
 * journal, the audio files and the returned report with what is expected. Fixture and local
 * helpers prepare the folder first; the tests then take a processing lease, or let recover take
 * it, and snapshot the folder wherever a call must write nothing. Later tests repeat this with
 * less control over the moment of failure: one kills a child process that is writing, another
 * injects faults into the steps of the recovery. State passes between the steps through the
 * session folder on disk, so the order of damage, lease, snapshot and recovery matters in each
 * test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>
#include <set>
#include <thread>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/NumberText.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Session/ArchiveStatus.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenStorage/Files/AtomicFileHooks.hpp"
#include "AurenStorage/Files/ChunkFile.hpp"
#include "AurenStorage/Files/FaultPlan.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "Support/FileHooksEnv.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/FaultSweep.hpp"
#include "SessionRecoveryFixture.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SessionRecoveryTests {

using namespace auren::testsupport;
using namespace auren::testsupport::recovery;

// Shared by the damage cases below, which expect the same error whether a listed file is gone,
// altered or listed without a digest.
const auto missingOrCorrupt =
    AurenError::incomplete("Finalized audio is missing or corrupt; recovery did not change the archive.");

// Returns bare names, not paths, so callers join them with the session folder before reading. An
// empty result means no recovery has had to cut the journal.
std::vector<std::string> backupsIn(const fs::path& session) {
    std::vector<std::string> found;
    for (const auto& name : namesIn(session)) {
        if (name.starts_with("events.before-recovery-")) found.push_back(name);
    }
    return found;
}

// The lease has to stay held while recover runs, because recover refuses a released one. Tests
// therefore keep the returned pointer in a local variable until they end.
std::shared_ptr<ProcessingLease> leaseOn(const fs::path& session) {
    return SessionArchive::acquireProcessingLease(session, std::chrono::seconds(1), testsupport::testEnv());
}

// Rewrites the manifest as a writer that crashed would have left it.
void writeManifest(const fs::path& session, const SessionManifest& manifest) {
    // Goes straight to the file instead of through SessionArchive, so a test can store a manifest
    // with a detail taken out, such as a chunk's digest.
    writeFile(SessionPaths::manifest(session), AurenJSON::encode(manifest, true));
}

TEST(SessionRecovery, RecoversAnInterruptedRecordingOnceAndKeepsTheTornJournal) {
    TemporaryFolder root;
    const auto session = interruptedSession(root.path());
    // Both values are read before the recovery changes the journal. The sequence comes from the
    // last readable event, so the torn line after it does not count.
    const std::string journalBefore = readFile(SessionPaths::events(session));
    const auto lastEvent = SessionArchive::readEvents(session, testsupport::testEnv()).events.back().sequence;
    const auto lease = leaseOn(session);

    const RecoveryReport report = SessionArchive::recover(session, *lease, testsupport::testEnv());

    const SessionManifest manifest = SessionArchive::readManifest(session, testsupport::testEnv());
    EXPECT_EQ(manifest.status, ArchiveStatus::interrupted);
    ASSERT_EQ(manifest.chunks.size(), 3u);
    // The first two chunks were listed before the crash. The third existed as a file and an
    // opening event, and recovery appends it with an ID built from its track and file number.
    const AudioChunkRecord& recovered = manifest.chunks[2];
    EXPECT_EQ(recovered.id, "recovered-mic-000003");
    EXPECT_EQ(recovered.track, "mic");
    EXPECT_EQ(recovered.relativePath, "audio/mic/000003.caf");
    EXPECT_EQ(recovered.start, 0.2);
    // Written as a sum because the comparison is exact: in doubles 0.2 + 0.1 is slightly more than
    // 0.3, so the literal 0.3 would fail. The 0.1 is the chunk's length, 1600 frames at 16000 per
    // second.
    EXPECT_EQ(recovered.end, 0.2 + 0.1);
    EXPECT_EQ(recovered.sampleRate, 16000.0);
    EXPECT_EQ(recovered.channels, 1);
    EXPECT_EQ(recovered.frameCount, chunkFrames);
    EXPECT_EQ(recovered.sha256, ChunkFile::hash(session / "audio/mic/000003.caf", false, {}, testEnv()));

    // The journal as it was is kept byte for byte; the live one lost its torn tail.
    const auto backups = backupsIn(session);
    ASSERT_EQ(backups.size(), 1u);
    // The prefix "events.before-recovery-" is 23 characters long and the file ending takes the
    // last 6, which leaves the UUID between them. Parsing and printing it again shows that the
    // name uses the canonical spelling.
    const std::string uuid = backups[0].substr(23, backups[0].size() - 23 - 6);
    EXPECT_EQ(UUID::parse(uuid).value().uuidString(), uuid);
    EXPECT_EQ(readFile(session / backups[0]), journalBefore);
    EXPECT_EQ(permissionsOf(session / backups[0]), 0600u);
    // The text up to and including the last line feed is the part that was written whole. For
    // "a\nb\nto" rfind gives 3, so the first 4 characters, "a\nb\n", must still open the live
    // journal, with the recovery's event after them.
    EXPECT_TRUE(readFile(SessionPaths::events(session)).starts_with(journalBefore.substr(0, journalBefore.rfind('\n') + 1)));

    const EventJournal journal = SessionArchive::readEvents(session, testsupport::testEnv());
    EXPECT_FALSE(journal.tornTail);
    EXPECT_EQ(journal.unreadableLines, 0);
    const ArchiveEvent& event = journal.events.back();
    EXPECT_EQ(event.kind, "archiveRecovered");
    // Numbering goes on from the last whole event, so cutting the torn line leaves no gap in the
    // sequence.
    EXPECT_EQ(event.sequence, lastEvent + 1);
    // The whole map is compared, so an additional key would fail too. "unrecovered" is present
    // even when empty, and "previousStatus" keeps the status that the manifest no longer shows.
    EXPECT_EQ(event.details, (std::map<std::string, std::string>{
                                 {"chunks", "audio/mic/000003.caf"}, {"unrecovered", ""}, {"previousStatus", "recording"}}));

    // The returned report is the inspection made afterwards.
    EXPECT_EQ(report.manifest, manifest);
    EXPECT_FALSE(report.tornFinalJournalLine);
    // An interrupted status alone does not call for attention once the audio is listed and the
    // journal ends cleanly.
    EXPECT_FALSE(report.needsAttention());

    // A second run finds nothing to do and writes nothing.
    const auto before = FolderSnapshot::of(session);
    const RecoveryReport again = SessionArchive::recover(session, *lease, testsupport::testEnv());
    EXPECT_EQ(FolderSnapshot::of(session), before);
    EXPECT_EQ(again, report);
}

TEST(SessionRecovery, DamagedListedAudioStopsBeforeAnythingIsWritten) {
    // Each entry harms one chunk that the manifest already lists. The session also has a torn
    // journal and an unlisted third chunk, both of which recovery could handle, so the unchanged
    // snapshot shows that the listed audio is checked before that work begins.
    const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> damages{
        {"missing", [](const fs::path& session) { fs::remove(session / "audio/mic/000002.caf"); }},
        {"changed", [](const fs::path& session) { writeCAF(session / "audio/mic/000001.caf", chunkRate, 1, 99, 7); }},
        {"no digest",
         [](const fs::path& session) {
             auto manifest = SessionArchive::readManifest(session, testsupport::testEnv());
             // The audio file itself stays intact here. A listed chunk that has no digest to
             // compare with is refused in the same way as a damaged one.
             manifest.chunks[0].sha256.reset();
             writeManifest(session, manifest);
         }},
    };
    for (const auto& [name, damage] : damages) {
        TemporaryFolder root;
        const auto session = interruptedSession(root.path());
        damage(session);
        const auto lease = leaseOn(session);
        // Damage and lease are both in place before the snapshot, so the comparison afterwards
        // covers what recover itself does and nothing else.
        const auto before = FolderSnapshot::of(session);

        EXPECT_EQ(errorOf([&] { SessionArchive::recover(session, *lease, testsupport::testEnv()); }), missingOrCorrupt) << name;
        EXPECT_EQ(FolderSnapshot::of(session), before) << name;
        // The refused recovery must not leave the writer lock held, or the session would look as
        // if it were still being recorded.
        EXPECT_FALSE(SessionArchive::isActive(session, testsupport::testEnv())) << name;
    }
}

// A session whose writer recorded `events` (kind, details) and then stopped;
// no lock is held and the journal ends cleanly.
fs::path sessionWith(const fs::path& root, const std::string& status,
                     const std::function<void(SessionArchive&)>& record = nullptr) {
    // The archive is created with its lock held, gets one finished chunk listed in the manifest,
    // and then goes to the callback while it can still be written. Tests that use this helper
    // therefore count one chunk more than they add themselves.
    const auto archive = SessionArchive::create(root, {.name = "Standup",
                                                       .source = AudioSource::microphoneAndSystem,
                                                       .locale = "en-US",
                                                       .backend = SpeechBackend::speech,
                                                       .id = sessionID,
                                                       .env = testsupport::testEnv()});
    addChunk(*archive, 1, true);
    if (record) record(*archive);
    // A new archive already has the recording status, so letting go of the lock without finishing
    // leaves what a stopped writer leaves. Other statuses are set through finish.
    if (status == ArchiveStatus::recording) {
        archive->releaseLock();
    } else {
        archive->finish(status, false);
    }
    return archive->directory();
}

// Writes a chunk file that the manifest does not list. An empty map leaves out the opening event,
// and a rate that differs from the event's makes the two contradict each other. A failed ASSERT
// returns from this helper but does not stop the calling test.
void addFile(SessionArchive& archive, const std::string& path, const std::map<std::string, std::string>& opened,
             int rate = chunkRate) {
    if (!opened.empty()) archive.recordEvent(MeetingEventKind::chunkOpened, opened);
    ASSERT_TRUE(writeCAF(archive.directory() / path, rate, 1, chunkFrames));
}

TEST(SessionRecovery, ChunksTheirEventOrFileDoNotVouchForStayUnrecovered) {
    TemporaryFolder root;
    // Gives details that match the file written by addFile with its defaults. The cases below
    // spoil one detail at a time, so each chunk has a single reason to be left out.
    const auto opened = [](int number, const std::string& track = "mic") {
        return chunkOpenedDetails(chunkPath(number, track), track, 1.0, chunkRate, 1);
    };
    const auto session = sessionWith(root.path(), ArchiveStatus::recording, [&](SessionArchive& archive) {
        auto wrongRate = opened(4);
        // The event says 48000.0 while the file is written at 44100. The two disagree about the
        // rate, so neither is used to list the chunk.
        wrongRate["sampleRate"] = "48000.0";
        addFile(archive, chunkPath(4), wrongRate, 44100);
        auto noChannels = opened(5);
        // A missing detail is not filled in from the file, even though the file could tell its
        // channel count.
        noChannels.erase("channels");
        addFile(archive, chunkPath(5), noChannels);
        addFile(archive, chunkPath(6), {});  // no event at all
        archive.recordEvent(MeetingEventKind::chunkOpened, opened(7));
        // Here the event is in order and the file is not: its contents cannot be read as audio.
        writeFile(archive.directory() / chunkPath(7), "not audio");
        auto negative = opened(8);
        negative["start"] = "-1.0";
        addFile(archive, chunkPath(8), negative);
        auto otherTrack = opened(9, "system");
        // The path lies under audio/system while the event names the mic track, so the event does
        // not match its own path.
        otherTrack["track"] = "mic";
        addFile(archive, chunkPath(9, "system"), otherTrack);
        // A later event for the same path wins.
        auto stale = opened(10);
        // The file is written at 16000. If the earlier event were used, its 8000.0 would
        // contradict the file and chunk 10 would join the unrecovered ones.
        stale["sampleRate"] = "8000.0";
        archive.recordEvent(MeetingEventKind::chunkOpened, stale);
        addFile(archive, chunkPath(10), opened(10));
        // Neither name is a numbered chunk file. They must appear neither among the recovered
        // chunks nor in the unrecovered and unindexed lists checked below.
        for (const char* ignored : {"audio/mic/notes.txt", "audio/mic/a.b.caf"}) {
            writeFile(archive.directory() / ignored, "x");
        }
    });
    // The order is part of the expectation: mic before system, and rising numbers within a track.
    // The journal's comma-joined text below follows the same order.
    const std::vector<std::string> unrecovered{chunkPath(4), chunkPath(5), chunkPath(6),
                                               chunkPath(7), chunkPath(8), chunkPath(9, "system")};
    const auto lease = leaseOn(session);

    const RecoveryReport report = SessionArchive::recover(session, *lease, testsupport::testEnv());

    EXPECT_EQ(report.unrecoveredChunks, unrecovered);
    EXPECT_EQ(report.unindexedChunks, unrecovered);
    const SessionManifest manifest = SessionArchive::readManifest(session, testsupport::testEnv());
    ASSERT_EQ(manifest.chunks.size(), 2u);
    // The ID takes the number from the file name, 10, and not the chunk's position in the
    // manifest, which is second.
    EXPECT_EQ(manifest.chunks[1].id, "recovered-mic-000010");
    EXPECT_EQ(manifest.chunks[1].start, 1.0);
    EXPECT_EQ(manifest.chunks[1].sampleRate, 16000.0);
    const ArchiveEvent event = SessionArchive::readEvents(session, testsupport::testEnv()).events.back();
    EXPECT_EQ(event.details.at("chunks"), chunkPath(10));
    EXPECT_EQ(event.details.at("unrecovered"),
              "audio/mic/000004.caf,audio/mic/000005.caf,audio/mic/000006.caf,audio/mic/000007.caf,"
              "audio/mic/000008.caf,audio/system/000009.caf");
    // This journal ended with a whole line, so nothing had to be cut and no copy was made.
    EXPECT_TRUE(backupsIn(session).empty());

    // They stay on disk and are reported again; nothing more is written.
    const auto before = FolderSnapshot::of(session);
    // Files left over from an earlier recovery are reported again but are no reason to record
    // another event; otherwise each run would lengthen the journal.
    EXPECT_EQ(SessionArchive::recover(session, *lease, testsupport::testEnv()).unrecoveredChunks, unrecovered);
    EXPECT_EQ(FolderSnapshot::of(session), before);
}

// Chunk files a recorder that died left open: the header claims fewer frames
// than follow the data chunk's start. Each is repaired to hold its whole
// frames (a torn last frame cut off) and listed like a finished chunk; a file
// whose header claims more than it holds is damaged and stays as it is.
struct OpenChunkCase {
    std::string name;
    int channels;
    std::function<void(const fs::path&)> write;
    std::optional<std::int64_t> frames;  // listed with this many; nothing: unrecovered
    // Frames the header already accounted for before the repair. They are subtracted when the
    // expected gain in seconds is worked out; a header of unknown size counts as 0.
    std::int64_t claimedBefore;
};

// A recovered open chunk: listed with its whole frames, an ordinary chunk
// file now (a header that says so, the digest of a fresh read, the frames as
// they were written), and a "chunkRepaired" entry before the recovery's own.
void expectRepairedAndListed(const fs::path& session, const std::string& path, const OpenChunkCase& test,
                             const std::string& untouched) {
    const SessionManifest manifest = SessionArchive::readManifest(session, testsupport::testEnv());
    const auto journal = SessionArchive::readEvents(session, testsupport::testEnv()).events;
    ASSERT_EQ(manifest.chunks.size(), 2u);
    const AudioChunkRecord& chunk = manifest.chunks[1];
    EXPECT_EQ(chunk.relativePath, path);
    EXPECT_EQ(chunk.frameCount, *test.frames);
    // The 0.1 is the start given in the opening event. The expected end uses the same division as
    // a duration in seconds, since the comparison of doubles is exact: 4000 frames give 0.1 +
    // 0.25.
    EXPECT_EQ(chunk.end, 0.1 + static_cast<double>(*test.frames) / chunkRate);
    const ChunkReading reading = ChunkFile::read(session / path, false, {}, testEnv());
    EXPECT_EQ(reading.frames, *test.frames);
    EXPECT_EQ(chunk.sha256, reading.sha256);
    const std::string after = readFile(session / path);
    // Samples are 16 bits wide, so a frame takes 2 bytes per channel: 4000 stereo frames are 16000
    // bytes. The size check that follows keeps the unsigned subtraction after it from wrapping
    // around.
    const auto audioBytes = static_cast<std::size_t>(*test.frames * 2 * test.channels);
    ASSERT_GE(after.size(), audioBytes);
    const std::size_t audioStart = after.size() - audioBytes;
    // The audio must be the last thing in the repaired file and start at the same offset as
    // before. Leftover torn bytes would shift audioStart and make the two ranges differ.
    EXPECT_EQ(after.substr(audioStart), untouched.substr(audioStart, audioBytes));

    ASSERT_GE(journal.size(), 2u);
    // The repair is recorded just before the recovery's closing event, hence the second entry from
    // the end. The size check above keeps this index valid.
    const ArchiveEvent& repaired = journal[journal.size() - 2];
    EXPECT_EQ(repaired.kind, "chunkRepaired");
    EXPECT_EQ(repaired.sequence + 1, journal.back().sequence);
    // Counts the audio gained, not the chunk's full length. With 1000 frames claimed and 4000
    // found, 3000 / 16000 gives 0.1875 seconds.
    const double seconds = static_cast<double>(*test.frames - test.claimedBefore) / chunkRate;
    EXPECT_EQ(repaired.details, (std::map<std::string, std::string>{{"relativePath", path},
                                                                    {"track", "mic"},
                                                                    {"frames", std::to_string(*test.frames)},
                                                                    {"seconds", NumberText::describe(seconds)}}));
    EXPECT_EQ(journal.back().details.at("chunks"), path);
}

TEST(SessionRecovery, AnOpenChunkIsRepairedToItsWholeFramesAndListed) {
    using Case = OpenChunkCase;
    // Multiplying before dividing keeps the integer result exact: 73 * 16000 / 10 is 116800
    // frames. Dividing 73 by 10 first would give 7 and lose the fraction.
    const std::int64_t sevenPointThree = 73 * chunkRate / 10;
    const std::vector<Case> cases{
        {"open, 7.3 s", 1, [&](const fs::path& file) { ASSERT_TRUE(writeOpenCAF(file, chunkRate, 1, sevenPointThree)); },
         sevenPointThree, 0},
        {"open, torn last frame", 2,
         [&](const fs::path& file) { ASSERT_TRUE(writeOpenCAF(file, chunkRate, 2, 4000, 3)); }, 4000, 0},
        {"size unknown", 1,
         [&](const fs::path& file) {
             // The last argument adds one stray byte, half of a 2-byte mono frame, which the
             // repair has to drop. The stereo case above adds 3 bytes of a 4-byte frame for the
             // same reason.
             ASSERT_TRUE(writeOpenCAF(file, chunkRate, 1, 4000, 1));
             // In a CAF file a data chunk size of -1 means that the size is unknown and the data
             // runs to the end of the file.
             setDataChunkSize(file, -1);
         },
         4000, 0},
        {"flushed at 1000 frames, 3000 more written", 1,
         [&](const fs::path& file) {
             ASSERT_TRUE(writeOpenCAF(file, chunkRate, 1, 4000));
             // A CAF data chunk begins with a 4-byte edit count, so 1000 mono frames of 2 bytes
             // make a size of 2004. The 3000 frames after that point are in the file but not in
             // the header.
             setDataChunkSize(file, 4 + 1000 * 2);
         },
         4000, 1000},
        // libsndfile reads this one as 3996 frames.
        {"claims more than it holds", 1,
         [&](const fs::path& file) {
             ASSERT_TRUE(writeOpenCAF(file, chunkRate, 1, 4000));
             // The header claims 9004 bytes while the chunk holds 8004. This is the opposite of an
             // open chunk, so the file is left out instead of being shortened to fit.
             setDataChunkSize(file, 4 + 4500 * 2);
         },
         std::nullopt, 0},
        {"finished, then cut", 1,
         [&](const fs::path& file) {
             ASSERT_TRUE(writeCAF(file, chunkRate, 1, 4000));
             // Takes away exactly one mono frame. What remains is whole frames, yet the header
             // still claims 4000 where 3999 are left, so the chunk counts as damaged and not as
             // open.
             fs::resize_file(file, fs::file_size(file) - 2);
         },
         std::nullopt, 0},
        {"open, no whole frame", 1, [&](const fs::path& file) { ASSERT_TRUE(writeOpenCAF(file, chunkRate, 1, 0, 1)); },
         std::nullopt, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        TemporaryFolder root;
        const std::string path = chunkPath(2);
        const auto session = sessionWith(root.path(), ArchiveStatus::recording, [&](SessionArchive& archive) {
            archive.recordEvent(MeetingEventKind::chunkOpened, chunkOpenedDetails(path, "mic", 0.1, chunkRate,
                                                                                   test.channels));
            test.write(archive.directory() / path);
        });
        // Read before the recovery, because a repair rewrites the chunk in place and the original
        // bytes are needed for both outcomes.
        const std::string untouched = readFile(session / path);
        const auto lease = leaseOn(session);

        const RecoveryReport report = SessionArchive::recover(session, *lease, testsupport::testEnv());

        if (!test.frames) {
            EXPECT_EQ(report.unrecoveredChunks, std::vector<std::string>{path});
            EXPECT_EQ(SessionArchive::readManifest(session, testsupport::testEnv()).chunks.size(), 1u);
            EXPECT_EQ(readFile(session / path), untouched);
            // The recovery is recorded even when it lists no new chunk, and its event names the
            // file that was left out.
            EXPECT_EQ(SessionArchive::readEvents(session,
                                                 testsupport::testEnv()).events.back().details.at("unrecovered"), path);
            continue;
        }
        EXPECT_TRUE(report.unrecoveredChunks.empty());
        EXPECT_FALSE(report.needsAttention());
        // A failed ASSERT in the helper returns from the helper alone, so the loop still goes on
        // to the second recovery and the next case.
        expectRepairedAndListed(session, path, test, untouched);

        // A second recovery finds nothing left to repair.
        const auto before = FolderSnapshot::of(session);
        SessionArchive::recover(session, *lease, testsupport::testEnv());
        EXPECT_EQ(FolderSnapshot::of(session), before);
    }
}

TEST(SessionRecovery, ARecoveredIDThatIsTakenBecomesAUUIDAndAFinishedStatusStays) {
    TemporaryFolder root;
    const auto session = sessionWith(root.path(), ArchiveStatus::complete, [](SessionArchive& archive) {
        const std::string taken = chunkPath(1, "system");
        ASSERT_TRUE(writeCAF(archive.directory() / taken, chunkRate, 1, chunkFrames));
        // This chunk has file number 1 but carries the ID that recovery would build for system
        // chunk 4. The file added next is that chunk 4, so its usual ID is already in use.
        archive.registerChunk({"recovered-system-000004", "system", taken, 0, 0.1, chunkRate, 1, chunkFrames, {}});
        addFile(archive, chunkPath(4, "system"), chunkOpenedDetails(chunkPath(4, "system"), "system", 0.1, chunkRate, 1));
    });
    const auto lease = leaseOn(session);
    SessionArchive::recover(session, *lease, testsupport::testEnv());

    const SessionManifest manifest = SessionArchive::readManifest(session, testsupport::testEnv());
    // A finished status survives a recovery that adds a chunk; in these tests it is the recording
    // status that becomes interrupted.
    EXPECT_EQ(manifest.status, ArchiveStatus::complete);
    ASSERT_EQ(manifest.chunks.size(), 3u);
    // The recovered chunk comes third, after the helper's own chunk and the one registered above.
    // Printing the parsed UUID again checks that the ID is in canonical form.
    const auto id = UUID::parse(manifest.chunks[2].id);
    ASSERT_TRUE(id.has_value()) << manifest.chunks[2].id;
    EXPECT_EQ(id->uuidString(), manifest.chunks[2].id);
    EXPECT_EQ(SessionArchive::readEvents(session, testsupport::testEnv()).events.back().details.at("previousStatus"),
              "complete");
}

TEST(SessionRecovery, AJournalWithoutAnyLineFeedIsKeptThenEmptied) {
    TemporaryFolder root;
    const auto session = sessionWith(root.path(), ArchiveStatus::complete);
    // Replaces the whole journal with the beginning of one line. Cutting back to the last line
    // feed then leaves nothing, so the earlier events are gone from the live file and the fragment
    // lives on in the backup.
    writeFile(SessionPaths::events(session), R"({"sequence":4,"kin)");
    const auto lease = leaseOn(session);
    SessionArchive::recover(session, *lease, testsupport::testEnv());

    ASSERT_EQ(backupsIn(session).size(), 1u);
    EXPECT_EQ(readFile(session / backupsIn(session)[0]), R"({"sequence":4,"kin)");
    const EventJournal journal = SessionArchive::readEvents(session, testsupport::testEnv());
    ASSERT_EQ(journal.events.size(), 1u);
    // The 4 in the fragment does not belong to a readable event, so numbering starts at 1 instead
    // of going on with 5.
    EXPECT_EQ(journal.events[0].sequence, 1);
    // Repairing the journal is by itself enough for a recovery event, even with no chunk to list
    // or to leave out.
    EXPECT_EQ(journal.events[0].details,
              (std::map<std::string, std::string>{{"chunks", ""}, {"unrecovered", ""}, {"previousStatus", "complete"}}));
    EXPECT_EQ(SessionArchive::readManifest(session, testsupport::testEnv()).status, ArchiveStatus::complete);
}

TEST(SessionRecovery, AFinishedSessionWithNothingToRecoverIsLeftAsItIs) {
    TemporaryFolder root;
    const auto session = sessionWith(root.path(), ArchiveStatus::complete);
    const auto lease = leaseOn(session);
    // The status is finished, the journal ends cleanly and the one chunk is listed, so there is
    // nothing to record. Not even a recovery event may be added.
    const auto before = FolderSnapshot::of(session);
    const RecoveryReport report = SessionArchive::recover(session, *lease, testsupport::testEnv());
    EXPECT_EQ(FolderSnapshot::of(session), before);
    EXPECT_FALSE(report.needsAttention());
    EXPECT_EQ(report.manifest->status, ArchiveStatus::complete);
}

TEST(SessionRecovery, ARecoveryCutOffBeforeItsManifestIsCompletedWithoutASecondEvent) {
    // Learn where the manifest is published, then fail exactly there.
    int manifestRename = -1;
    {
        TemporaryFolder root;
        const auto session = interruptedSession(root.path());
        const auto lease = leaseOn(session);
        // A plan without a chosen step lets the recovery succeed and notes the file steps it
        // takes. The index found here is used for a second session built in the same way, which
        // relies on both runs taking the same steps in the same order.
        FaultPlan plan;
        const SystemEnv env = envWithHooks({.faultPlan = &plan});
        SessionArchive::recover(session, *lease, env);
        const auto steps = plan.steps();
        for (std::size_t i = 0; i < steps.size(); ++i) {
            // Keeps the first match: once the index is set it is no longer below 0. If no such
            // step is found it stays -1, and the ASSERT after this block stops the test before
            // that value reaches a plan.
            if (steps[i] == "rename manifest.json" && manifestRename < 0) manifestRename = static_cast<int>(i);
        }
    }
    ASSERT_GE(manifestRename, 0);

    TemporaryFolder root;
    const auto session = interruptedSession(root.path());
    const auto lease = leaseOn(session);
    {
        FaultPlan plan{std::optional<int>(manifestRename)};
        const SystemEnv env = envWithHooks({.faultPlan = &plan});
        const auto error = errorOf([&] { SessionArchive::recover(session, *lease, env); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), AurenError::Kind::io) << error->message();
    }
    // The journal is written before the manifest is replaced. A failure between the two leaves a
    // recorded recovery beside a manifest that still says recording and lists the old chunks.
    EXPECT_EQ(SessionArchive::readManifest(session, testsupport::testEnv()).status, ArchiveStatus::recording);
    EXPECT_EQ(SessionArchive::readEvents(session, testsupport::testEnv()).events.back().kind, "archiveRecovered");

    // The retry has to notice the event that is already there and only bring the manifest up to
    // date. The torn tail was cut by the first attempt, so the retry makes no second backup
    // either.
    SessionArchive::recover(session, *lease, testsupport::testEnv());
    EXPECT_EQ(SessionArchive::readManifest(session, testsupport::testEnv()).status, ArchiveStatus::interrupted);
    EXPECT_EQ(SessionArchive::readManifest(session, testsupport::testEnv()).chunks.size(), 3u);
    int recoveries = 0;
    for (const auto& event : SessionArchive::readEvents(session, testsupport::testEnv()).events) {
        recoveries += event.kind == "archiveRecovered";
    }
    EXPECT_EQ(recoveries, 1);
    EXPECT_EQ(backupsIn(session).size(), 1u);
}

TEST(SessionRecovery, RefusalsOfRecovery) {
    TemporaryFolder root;
    const auto session = interruptedSession(root.path());
    {
        // The recovery waits the writer lock's usual second before it refuses.
        const auto writer = SessionArchive::acquireLock(session, testsupport::testEnv());
        EXPECT_EQ(errorOf([&] { SessionArchive::recover(session, testsupport::testEnv()); }),
                  AurenError::unavailable("Session archive already has an active writer."));
    }
    // Called without a lease, recover takes one itself. It must give it back when it fails as
    // well, or the session would go on looking as if it were being processed.
    EXPECT_FALSE(SessionArchive::isProcessing(session, testsupport::testEnv()));

    const std::string manifest = readFile(SessionPaths::manifest(session));
    // This is well-formed JSON but an array, not a manifest object. The real text goes back
    // afterwards so that the next refusal has a single cause.
    writeFile(SessionPaths::manifest(session), "[]");
    EXPECT_EQ(errorOf([&] { SessionArchive::recover(session, testsupport::testEnv()); }),
              AurenError::incomplete("Cannot recover an archive without a valid manifest."));
    writeFile(SessionPaths::manifest(session), manifest);

    // A missing subfolder is refused instead of being created on the way. It is put back below so
    // that the last refusal is due to the released lease alone.
    fs::remove(session / "exports");
    EXPECT_EQ(errorOf([&] { SessionArchive::recover(session, testsupport::testEnv()); }),
              AurenError::invalidInput("Archive contains an unsafe or incomplete directory layout."));
    fs::create_directory(session / "exports");

    const auto lease = leaseOn(session);
    lease->release();
    EXPECT_EQ(errorOf([&] { SessionArchive::recover(session, *lease, testsupport::testEnv()); }),
              AurenError::invalidInput("The processing lease was already released; acquire a new one."));
}

TEST(SessionRecovery, RecoverTakesAndReleasesTheLeaseItself) {
    TemporaryFolder root;
    const auto session = interruptedSession(root.path());
    const RecoveryReport report = SessionArchive::recover(session, testsupport::testEnv());
    EXPECT_EQ(report.manifest->status, ArchiveStatus::interrupted);
    EXPECT_FALSE(SessionArchive::isProcessing(session, testsupport::testEnv()));
    EXPECT_FALSE(SessionArchive::isActive(session, testsupport::testEnv()));

    // A lease held elsewhere keeps it out.
    const auto lease = leaseOn(session);
    EXPECT_EQ(errorOf([&] { SessionArchive::recover(session, testsupport::testEnv()); }),
              AurenError::unavailable("Another Murmel process is processing this session."));
}

// ---- Reopening a recording session ----------------------------------------------

TEST(SessionRecovery, ReopeningContinuesTheJournalOfARecordingSession) {
    TemporaryFolder root;
    const auto session = sessionWith(root.path(), ArchiveStatus::recording);
    std::string lines;
    // The journal is replaced by two events with high numbers and a line that is not JSON. That
    // line ends with a line feed, so it is unreadable but not torn, and it does not prevent
    // reopening.
    for (const int sequence : {40, 41}) {
        lines += AurenJSON::line(ArchiveEvent{sequence, {}, "marker", {}});
    }
    writeFile(SessionPaths::events(session), lines + "garbage\n");
    fs::remove(session / "audio/mic/000001.caf");  // missing audio does not prevent reopening

    const auto archive = SessionArchive::open(session, testsupport::testEnv());
    EXPECT_TRUE(SessionArchive::isActive(session, testsupport::testEnv()));
    archive->recordEvent("marker", {});
    // The new event follows the last readable one, 41, so it gets 42. Counting the journal's three
    // lines would have given 4.
    EXPECT_EQ(SessionArchive::readEvents(session, testsupport::testEnv()).events.back().sequence, 42);
    archive->releaseLock();
    EXPECT_FALSE(SessionArchive::isActive(session, testsupport::testEnv()));
}

TEST(SessionRecovery, ReopeningRefusals) {
    TemporaryFolder root;
    const auto torn = interruptedSession(root / "torn");
    EXPECT_EQ(errorOf([&] { SessionArchive::open(torn, testsupport::testEnv()); }),
              AurenError::incomplete("Repair the journal before reopening this archive."));
    // The writer lock must be free again after a refusal, or a recovery of the same session would
    // be kept out.
    EXPECT_FALSE(SessionArchive::isActive(torn, testsupport::testEnv()));

    const auto complete = sessionWith(root / "complete", ArchiveStatus::complete);
    EXPECT_EQ(errorOf([&] { SessionArchive::open(complete, testsupport::testEnv()); }),
              AurenError::invalidInput("Only a recording archive can be reopened."));
    EXPECT_FALSE(SessionArchive::isActive(complete, testsupport::testEnv()));

    const auto linked = sessionWith(root / "linked", ArchiveStatus::recording);
    fs::remove(linked / "exports");
    // The link's target exists and is a directory, so the path still leads to one. The refusal is
    // therefore due to the link itself and not to a missing folder.
    fs::create_directory(root / "elsewhere");
    fs::create_directory_symlink(root / "elsewhere", linked / "exports");
    EXPECT_EQ(errorOf([&] { SessionArchive::open(linked, testsupport::testEnv()); }),
              AurenError::invalidInput("Archive contains an unsafe or incomplete directory layout."));
}

// The chunk number of "audio/<track>/<number>.caf".
int numberOf(const std::string& path) { return std::stoi(path.substr(path.rfind('/') + 1, 6)); }

// The highest chunk number among the chunk files on disk, 0 when none.
int lastChunkOnDisk(const fs::path& session) {
    int last = 0;
    for (const char* track : {"mic", "system"}) {
        for (const auto& name : namesIn(session / "audio" / track)) {
            // Keeps other files away from numberOf, which expects six digits at the start of the
            // name. The maximum runs over both tracks together.
            if (SessionArchive::validChunkPath(std::string("audio/") + track + "/" + name, track)) {
                last = std::max(last, numberOf(name));
            }
        }
    }
    return last;
}

// Kills a writer at a random moment, recovers the session and checks that
// nothing but the chunk being written when it died can be lost. A kill never
// tears a journal line (each is one write), so `tornBytes` of a line are
// added afterwards as a power loss would leave them.
void crashAndRecover(std::uint32_t seed, std::chrono::microseconds delay, std::size_t tornBytes) {
    TemporaryFolder root;
    fs::path session;
    {
        // Sets up an empty session and gives up the lock, so that the child process can open the
        // same folder and write to it.
        const auto archive = SessionArchive::create(root.path(), {.name = "Crash",
                                                                  .source = AudioSource::microphoneAndSystem,
                                                                  .locale = "en-US",
                                                                  .backend = SpeechBackend::speech,
                                                                  .env = testsupport::testEnv()});
        session = archive->directory();
        archive->releaseLock();
    }
    {
        ChildProcess writer(std::string(AUREN_TEST_HELPERS_DIR) + "/session_recovery_writer",
                            {session.string(), std::to_string(seed)});
        // Waiting for this word makes the delay count from the moment the writer is running
        // instead of from the launch of the process.
        ASSERT_EQ(writer.readLine(), "ready");
        std::this_thread::sleep_for(delay);
    }  // SIGKILL
    const std::string torn = AurenJSON::line(ArchiveEvent{1, {}, "marker", {}}).substr(0, tornBytes);
    // The temporary stream is closed at the end of this statement, so the read that follows sees
    // the added bytes.
    std::ofstream(SessionPaths::events(session), std::ios::binary | std::ios::app) << torn;
    const std::string journalBefore = readFile(SessionPaths::events(session));

    const RecoveryReport report = SessionArchive::recover(session, testsupport::testEnv());

    // No JSON file is damaged.
    const SessionManifest manifest = SessionArchive::readManifest(session, testsupport::testEnv());
    EXPECT_EQ(manifest.status, ArchiveStatus::interrupted);
    const EventJournal journal = SessionArchive::readEvents(session, testsupport::testEnv());
    EXPECT_FALSE(journal.tornTail);
    EXPECT_EQ(journal.unreadableLines, 0);
    ASSERT_FALSE(journal.events.empty());
    EXPECT_EQ(journal.events.back().kind, "archiveRecovered");
    std::vector<std::string> backups;
    for (const auto& name : namesIn(session)) {
        if (name.starts_with("events.before-recovery-")) backups.push_back(name);
    }
    // A backup is expected exactly when bytes were added, since the kill alone leaves whole lines.
    // The check also makes backups[0] valid in the branch below.
    ASSERT_EQ(backups.size(), torn.empty() ? 0u : 1u);
    if (!torn.empty()) {
        EXPECT_EQ(readFile(session / backups[0]), journalBefore);
    }

    // Every listed chunk verifies.
    EXPECT_TRUE(report.missingChunks.empty());
    EXPECT_TRUE(report.corruptChunks.empty());
    std::set<int> listed;
    for (const auto& chunk : manifest.chunks) {
        // Reads the audio again instead of relying on the report, so digest, frame count and
        // sample rate are compared with what is really on disk.
        const ChunkReading reading = ChunkFile::read(SessionArchive::chunkFile(chunk, session), false, {}, testEnv());
        EXPECT_EQ(chunk.sha256, reading.sha256) << chunk.relativePath;
        EXPECT_EQ(chunk.frameCount, reading.frames) << chunk.relativePath;
        EXPECT_EQ(chunk.sampleRate, reading.sampleRate) << chunk.relativePath;
        listed.insert(numberOf(chunk.relativePath));
    }

    // Only the last chunk file, the one being written, can be left out.
    const int last = lastChunkOnDisk(session);
    // Stops before the highest number. With files up to 7, chunks 1 to 6 must be listed and 7 may
    // be missing; with one file or none the loop checks nothing.
    for (int number = 1; number < last; ++number) EXPECT_TRUE(listed.contains(number)) << number;
    for (const auto& path : report.unindexedChunks) EXPECT_EQ(numberOf(path), last) << path;
    EXPECT_EQ(report.unrecoveredChunks, report.unindexedChunks);

    // Recovering again changes nothing.
    const auto before = FolderSnapshot::of(session);
    SessionArchive::recover(session, testsupport::testEnv());
    EXPECT_EQ(FolderSnapshot::of(session), before);
}

TEST(SessionRecovery, AWriterKilledAtRandomMomentsLosesAtMostItsUnfinishedChunk) {
    std::uint32_t seed = std::random_device()();
    // Setting the variable repeats the same draws for each round. The moment of the kill still
    // depends on how the processes are scheduled, so a repeat comes close to a failed run but need
    // not match it exactly.
    if (const char* chosen = std::getenv("AUREN_CRASH_SEED")) seed = static_cast<std::uint32_t>(std::stoul(chosen));
    std::cout << "crash test seed " << seed << " (repeat with AUREN_CRASH_SEED=" << seed << ")" << std::endl;
    RecordProperty("seed", std::to_string(seed));
    std::mt19937 random(seed);
    constexpr int rounds = 16;
    for (int round = 0; round < rounds; ++round) {
        const std::uint32_t roundSeed = random();
        const std::chrono::microseconds delay(random() % 80'000);
        // About half of the rounds leave the journal whole; the others add 1 to 40 bytes. The
        // draws are separate statements, so their order, and with it the meaning of a seed, stays
        // fixed.
        const std::size_t tornBytes = random() % 2 == 0 ? 0 : 1 + random() % 40;
        SCOPED_TRACE("round " + std::to_string(round) + ", delay " + std::to_string(delay.count()) + " us, " +
                     std::to_string(tornBytes) + " torn bytes");
        crashAndRecover(roundSeed, delay, tornBytes);
        // A failed ASSERT inside crashAndRecover returns from that function alone. This check ends
        // the test instead of running the remaining rounds.
        if (HasFatalFailure()) return;
    }
}


// What a reader of a recovered session sees: its status and chunks, the
// recoveries its journal records and whether the journal's tail is torn.
std::string recoveryView(const fs::path& root) {
    // The folder under root must be the only one there. A finished recovery reads "interrupted;
    // audio/mic/000001.caf audio/mic/000002.caf audio/mic/000003.caf; recovery recorded", so a
    // chunk listed twice would change the text.
    const fs::path session = FaultSweep::onlyFolderIn(root);
    const SessionManifest manifest = SessionArchive::readManifest(session, testsupport::testEnv());
    std::string view = manifest.status + ";";
    for (const auto& chunk : manifest.chunks) view += " " + chunk.relativePath;
    const EventJournal journal = SessionArchive::readEvents(session, testsupport::testEnv());
    int recoveries = 0;
    for (const auto& event : journal.events) recoveries += event.kind == "archiveRecovered" ? 1 : 0;
    // Several recovery events read the same as one. A retry that lists a chunk left out earlier
    // records its own event, and the resulting state should still match that of an undisturbed
    // recovery.
    return view + (recoveries > 0 ? "; recovery recorded" : "") + (journal.tornTail ? "; torn tail" : "");
}

// A recovery that leaves a chunk unrecovered counts as not done.
void recoverAll(const fs::path& root, const SystemEnv& env) {
    const RecoveryReport report = SessionArchive::recover(FaultSweep::onlyFolderIn(root), env);
    // Without the exception, a run that skipped a chunk after a failed flush would end like a
    // complete one although its chunk list is shorter.
    if (!report.unrecoveredChunks.empty()) throw std::runtime_error("a chunk was left unrecovered");
}

// A fault at any step of recovering an interrupted session leaves it as it
// was, part way (its torn tail cut, the recovery recorded, a chunk left
// out) or recovered, every listed chunk once, and recovering again
// completes it.
TEST(SessionRecoveryFaultSweep, AFaultAtAnyStepLeavesTheSessionAsItWasOrRecovered) {
    // The session starts with the view of the first state below plus "; torn tail". Each state
    // listed there is one step further: the tail is cut, then the event is written, then the
    // manifest is replaced without the third chunk.
    const auto counts = FaultSweep::run({
        .name = "recovery",
        .prepare = [](const fs::path& root) { interruptedSession(root); },
        .operate = [](const std::filesystem::path& root, const SystemEnv& env) { recoverAll(root, env); },
        .state = recoveryView,
        // The journal's torn tail cut (a copy kept), the recovery recorded
        // before the manifest is replaced, a chunk whose flush failed left
        // out until the next recovery.
        .between = {"recording; audio/mic/000001.caf audio/mic/000002.caf",
                    "recording; audio/mic/000001.caf audio/mic/000002.caf; recovery recorded",
                    "interrupted; audio/mic/000001.caf audio/mic/000002.caf; recovery recorded"},
    });
    // Lower bounds make sure that the sweep really injected faults; a run that hit no step would
    // otherwise pass without having tested anything.
    EXPECT_GE(counts.errors, 5);
    EXPECT_GE(counts.powerLossPoints, 3);
}

}  // namespace SessionRecoveryTests
}  // namespace auren

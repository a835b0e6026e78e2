/*
 * Damages session folders in known ways and checks what SessionArchive::readEvents and
 * SessionArchive::inspectRecovery report about them. The tests start from the two-chunk session
 * that finishedSession builds in a temporary folder, then overwrite, remove or add files directly
 * on disk. That order matters, because the helper writes the journal, manifest and audio that the
 * test goes on to replace. Findings come back as fields of a journal or report and are compared as
 * exact lists; refusals are thrown as AurenError and compared whole through errorOf.
 */
#include <gtest/gtest.h>

#include <limits>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Session/ArchiveStatus.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "SessionRecoveryFixture.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace RecoveryInspectionTests {

using namespace auren::testsupport;
using namespace auren::testsupport::recovery;

// The text ends with its line feed, which the torn cases rely on when they cut the last character
// off with substr. The second and fourth fields keep their default values.
std::string eventLine(std::int64_t sequence, const std::string& kind = "marker") {
    return AurenJSON::line(ArchiveEvent{sequence, {}, kind, {}});
}

// A finished session with chunks 1 and 2 of the mic track.
fs::path finishedSession(const fs::path& root) {
    const auto archive = SessionArchive::create(root, {.name = "Standup",
                                                       .source = AudioSource::microphone,
                                                       .locale = "en-US",
                                                       .backend = SpeechBackend::speech,
                                                       .id = sessionID,
                                                       .env = testsupport::testEnv()});
    // Added in this order so that manifest.chunks[0] is chunk 1 and manifest.chunks[1] is chunk 2;
    // a test below edits the entries by position.
    addChunk(*archive, 1, true);
    addChunk(*archive, 2, true);
    archive->finish(ArchiveStatus::complete, false);
    // Returned by value, so the path does not depend on the archive handle that goes out of scope
    // here.
    return archive->directory();
}

// Replaces the manifest file directly, without an archive, so a test can list chunks that were
// never recorded.
void writeManifest(const fs::path& session, const SessionManifest& manifest) {
    writeFile(SessionPaths::manifest(session), AurenJSON::encode(manifest, true));
}

TEST(RecoveryInspection, ReadEventsCountsWhatDecodesInOrderAndSkipsTheRest) {
    struct Case {
        std::string name;
        std::string journal;
        std::vector<std::int64_t> counted;
        bool torn;
        // Whole lines that were dropped. A torn tail is reported by the flag alone and is not
        // counted here.
        std::int64_t skipped;
    };
    // 9223372036854775807, spliced into raw JSON below. The case expects that line to be skipped
    // although it is well formed and its sequence is higher than the one before.
    const std::string max = std::to_string(std::numeric_limits<std::int64_t>::max());
    // A sequence is compared with the last one accepted: in 5, 4, 6 the 4 is below 5 and skipped,
    // then 6 is accepted, giving {5, 6} and one skipped line. Text after the last line feed is
    // torn even if it would decode, since a missing line feed means the write may not have ended.
    // A blank line counts as skipped, so two line feeds give 2.
    const std::vector<Case> cases{
        {"empty", "", {}, false, 0},
        {"clean", eventLine(1) + eventLine(2), {1, 2}, false, 0},
        {"torn tail", eventLine(1) + eventLine(2).substr(0, 10), {1}, true, 0},
        {"a whole line without its line feed", eventLine(1) + eventLine(2).substr(0, eventLine(2).size() - 1),
         {1}, true, 0},
        {"only a torn line", "{\"seq", {}, true, 0},
        {"two line feeds", "\n\n", {}, false, 2},
        {"equal sequences both count", eventLine(3) + eventLine(3), {3, 3}, false, 0},
        {"a lower sequence is skipped", eventLine(5) + eventLine(4) + eventLine(6), {5, 6}, false, 1},
        {"sequence 0", eventLine(0) + eventLine(1), {1}, false, 1},
        {"the largest sequence", eventLine(1) + R"({"at":"2025-01-01T00:00:00Z","details":{},"kind":"x","sequence":)" +
                                     max + "}\n",
         {1}, false, 1},
        {"empty kind", eventLine(1, "") + eventLine(2), {2}, false, 1},
        {"empty line", eventLine(1) + "\n" + eventLine(2), {1, 2}, false, 1},
        {"other JSON", "[1,2]\n" + eventLine(1), {1}, false, 1},
        {"a fractional date", R"({"at":"2025-01-01T00:00:00.5Z","details":{},"kind":"x","sequence":1})" "\n", {},
         false, 1},
    };
    for (const auto& test : cases) {
        // A new folder for each case, because finishedSession uses the same session ID every time.
        TemporaryFolder root;
        const auto session = finishedSession(root.path());
        // Overwrites the journal left by the finished session, so that only the lines of this case
        // are counted.
        writeFile(SessionPaths::events(session), test.journal);
        const EventJournal journal = SessionArchive::readEvents(session, testsupport::testEnv());
        std::vector<std::int64_t> counted;
        for (const auto& event : journal.events) counted.push_back(event.sequence);
        EXPECT_EQ(counted, test.counted) << test.name;
        EXPECT_EQ(journal.tornTail, test.torn) << test.name;
        EXPECT_EQ(journal.unreadableLines, test.skipped) << test.name;
    }
}

TEST(RecoveryInspection, AJournalOfBlankLinesIsCountedLineByLine) {
    // Tens of MiB of line feeds, far under the cap: each is one skipped line.
    TemporaryFolder root;
    const auto session = finishedSession(root.path());
    // 24 << 20 is 25,165,824 line feeds.
    constexpr std::int64_t blank = 24 << 20;
    // The first event brings its own line feed, so each of the added ones closes an empty line and
    // the skipped count must equal blank exactly. The second event shows that reading goes on to
    // the end.
    writeFile(SessionPaths::events(session), eventLine(1) + std::string(blank, '\n') + eventLine(2));
    const EventJournal journal = SessionArchive::readEvents(session, testsupport::testEnv());
    ASSERT_EQ(journal.events.size(), 2u);
    EXPECT_EQ(journal.events[1].sequence, 2);
    EXPECT_EQ(journal.unreadableLines, blank);
    EXPECT_FALSE(journal.tornTail);
    // The inspection must pass on the same count that readEvents gives.
    EXPECT_EQ(SessionArchive::inspectRecovery(session, testsupport::testEnv()).unreadableEventLines, blank);
}

TEST(RecoveryInspection, ReadEventsNeedsAFolderAndToleratesAMissingJournal) {
    TemporaryFolder root;
    // One error covers a missing path, a regular file, a symbolic link and an empty path.
    const auto notAFolder = AurenError::invalidInput("The session folder is missing or is not a regular folder.");
    writeFile(root / "file", "x");
    // The link leads to a real folder, so its refusal shows that links are not followed here.
    fs::create_directory_symlink(root.path(), root / "link");
    for (const auto& path : {root / "missing", root / "file", root / "link", fs::path()}) {
        EXPECT_EQ(errorOf([&] { SessionArchive::readEvents(path, testsupport::testEnv()); }), notAFolder) << path;
    }
    const auto session = finishedSession(root / "s");
    fs::remove(SessionPaths::events(session));
    // Equal to a default journal: a session without a journal file gives an empty result and no
    // error.
    EXPECT_EQ(SessionArchive::readEvents(session, testsupport::testEnv()), EventJournal{});
}

TEST(RecoveryInspection, FindsMissingCorruptAndUnindexedChunks) {
    TemporaryFolder root;
    const auto session = finishedSession(root.path());
    // Starting from the real manifest keeps the other fields valid, so each finding comes from one
    // edit below.
    auto manifest = SessionArchive::readManifest(session, testsupport::testEnv());
    // Chunk 3 listed without its file; chunk 2 listed with an upper-case
    // digest (still sound); chunk 1 listed without a digest (corrupt).
    manifest.chunks[1].sha256 = std::string(manifest.chunks[1].sha256.value());
    // The cast to unsigned char is needed because std::toupper is undefined for negative values
    // other than EOF, and char may be signed.
    for (char& c : *manifest.chunks[1].sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    manifest.chunks[0].sha256.reset();
    // The made-up digest has the usual 64 hex digits, so the absent file is what stands out about
    // this entry.
    manifest.chunks.push_back({"c3", "mic", chunkPath(3), 0.2, 0.3, chunkRate, 1, chunkFrames, std::string(64, 'a')});
    // Chunk 4 listed, but its file is not audio; chunk 5 listed but is a link.
    manifest.chunks.push_back({"c4", "mic", chunkPath(4), 0.3, 0.4, chunkRate, 1, chunkFrames, std::string(64, 'a')});
    // The file exists, so the chunk must be reported as corrupt and not as missing.
    writeFile(session / chunkPath(4), "not audio");
    manifest.chunks.push_back({"c5", "system", chunkPath(5, "system"), 0, 1, chunkRate, 1, 1, std::string(64, 'a')});
    // The link leads to a real audio file of this session, and the entry still has to count as
    // corrupt.
    fs::create_symlink(session / chunkPath(1), session / chunkPath(5, "system"));
    writeManifest(session, manifest);
    // On disk but not listed: only names that pass the chunk path rule count.
    for (const auto& name : {chunkPath(9), chunkPath(7, "system"), std::string("audio/mic/notes.txt"),
                             std::string("audio/mic/a.b.caf"), std::string("audio/mic/.hidden.caf")}) {
        // None of these files holds audio, so the name alone decides whether one is reported as
        // unindexed.
        writeFile(session / name, "x");
    }
    fs::create_directory(session / "audio/mic/000010.caf");  // the entry's type is not examined

    const RecoveryReport report = SessionArchive::inspectRecovery(session, testsupport::testEnv());
    // The manifest is reported as it was read: the upper-case digest is not rewritten.
    EXPECT_EQ(report.manifest, manifest);
    EXPECT_FALSE(report.manifestError);
    EXPECT_EQ(report.missingChunks, std::vector<std::string>{chunkPath(3)});
    // In the order of the manifest entries. Chunk 2 is absent because its digest matches
    // regardless of case.
    EXPECT_EQ(report.corruptChunks, (std::vector<std::string>{chunkPath(1), chunkPath(4), chunkPath(5, "system")}));
    // Mic comes before system, and the zero-padded names put 9 before 10. The text file, the name
    // with a second dot and the hidden file are left out.
    EXPECT_EQ(report.unindexedChunks,
              (std::vector<std::string>{chunkPath(9), chunkPath(10), chunkPath(7, "system")}));
    EXPECT_TRUE(report.unrecoveredChunks.empty());
    EXPECT_TRUE(report.needsAttention());
}

TEST(RecoveryInspection, AfterTheAudioWasDeletedAbsentChunksAreExpected) {
    TemporaryFolder root;
    const auto session = finishedSession(root.path());
    const std::string record = R"({"chunkCount":2,"deletedAt":"2025-01-01T00:00:00Z","schemaVersion":1,"seconds":0.2,"sessionID":")" +
                               sessionID + R"("})";
    // The record carries this session's ID, which is what lets the absent chunk 1 pass as deleted
    // and not missing.
    writeFile(SessionPaths::audioDeleted(session), record);
    fs::remove(session / chunkPath(1));
    writeCAF(session / chunkPath(2), chunkRate, 1, 10, 99);  // present but changed: still corrupt

    RecoveryReport report = SessionArchive::inspectRecovery(session, testsupport::testEnv());
    EXPECT_TRUE(report.missingChunks.empty());
    EXPECT_EQ(report.corruptChunks, std::vector<std::string>{chunkPath(2)});

    // With chunk 2 gone as well, no file is left that could disagree with its digest, so both
    // lists are empty.
    fs::remove_all(session / "audio");
    report = SessionArchive::inspectRecovery(session, testsupport::testEnv());
    EXPECT_TRUE(report.missingChunks.empty());
    EXPECT_TRUE(report.corruptChunks.empty());

    // An unusable record is logged and ignored.
    for (const std::string& unusable :
         std::vector<std::string>{"{", R"({"chunkCount":-1,"deletedAt":"2025-01-01T00:00:00Z","schemaVersion":1,"seconds":0})",
          R"({"chunkCount":2,"deletedAt":"2025-01-01T00:00:00Z","schemaVersion":1,"seconds":0,"sessionID":"OTHER"})"}) {
        // The audio is gone by now, so both chunks turn up as missing again as soon as the record
        // is ignored. The three texts are a cut-off object, one with a negative count and no
        // session ID, and one that names another session.
        writeFile(SessionPaths::audioDeleted(session), unusable);
        // Created after the set-up and anew in each round, so the single expected message belongs
        // to this inspection.
        const LogCapture capture;
        report = SessionArchive::inspectRecovery(session, testsupport::testEnv());
        EXPECT_EQ(report.missingChunks, (std::vector<std::string>{chunkPath(1), chunkPath(2)})) << unusable;
        ASSERT_EQ(capture.messages("storage").size(), 1u) << unusable;
        EXPECT_TRUE(capture.messages("storage")[0].starts_with("audio-deleted.json is unusable and ignored: "));
    }
    // A newer record cannot be judged: the inspection fails.
    writeFile(SessionPaths::audioDeleted(session), R"({"schemaVersion":2})");
    // The record has no other field, yet the error speaks of the version, so the version is judged
    // before the rest.
    EXPECT_EQ(errorOf([&] { SessionArchive::inspectRecovery(session, testsupport::testEnv()); }),
              AurenError::unavailable(
                  "audio-deleted.json was written by a newer version of Murmel; update Murmel to read it."));
}

TEST(RecoveryInspection, APathThatIsNoSessionGivesOnlyAManifestError) {
    TemporaryFolder root;
    writeFile(root / "file", "x");
    const RecoveryReport report = SessionArchive::inspectRecovery(root / "file", testsupport::testEnv());
    // ASSERT and not EXPECT, because the next line dereferences the optional.
    ASSERT_TRUE(report.manifestError);
    EXPECT_EQ(*report.manifestError, "invalidInput: Archive or manifest is not a regular path.");
    // An otherwise empty report with the same error: comparing whole reports shows that no other
    // field was filled in.
    RecoveryReport expected;
    expected.manifestError = report.manifestError;
    EXPECT_EQ(report, expected);

    // An empty path is thrown as an error, unlike an existing path that is no session, which gives
    // a report.
    EXPECT_EQ(errorOf([] { SessionArchive::inspectRecovery(fs::path(), testsupport::testEnv()); }),
              AurenError::invalidInput("Archive path must be a file URL."));

    // A damaged manifest still lets the journal and the audio folders be looked at.
    const auto session = finishedSession(root / "s");
    // Valid JSON without any of the manifest's fields, so it parses but cannot be used.
    writeFile(SessionPaths::manifest(session), "{}");
    const RecoveryReport damaged = SessionArchive::inspectRecovery(session, testsupport::testEnv());
    EXPECT_TRUE(damaged.manifestError);
    EXPECT_FALSE(damaged.events.empty());
    // Without a readable manifest no chunk is listed, so both sound chunks count as unindexed.
    EXPECT_EQ(damaged.unindexedChunks, (std::vector<std::string>{chunkPath(1), chunkPath(2)}));
}

}  // namespace RecoveryInspectionTests
}  // namespace auren

/*
 * Builds session folders under a temporary root and checks the rows that SessionCatalog::list
 * makes of them. The listing tests go through the disk: manifests written by finishedSession, an
 * empty folder, or a FakeRecorder that is told what to report. The last test skips the disk and
 * feeds status and liveness pairs straight to SessionCatalog::state. Each listing is a snapshot,
 * so a test that changes something on disk or in the recorder has to list again to see it.
 */
#include "AurenMeeting/Sessions/SessionCatalog.hpp"

#include <gtest/gtest.h>

#include "AurenCore/Session/MeetingInfo.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"
#include "ControlTestSupport.hpp"

namespace auren {
namespace SessionCatalogTests {

using namespace testsupport;

// A finished session folder with the given manifest (no recorder behind it).
std::filesystem::path finishedSession(const std::filesystem::path& root, const std::string& id, const std::string& name,
                                      std::int64_t createdAt, const std::string& status, int chunks = 0) {
    // The folder path comes from the id alone, so a test can call SessionPaths::folder with the
    // same id and root later and compare it with a row's directory.
    const auto folder = SessionPaths::folder(id, root);
    std::filesystem::create_directories(folder);
    SessionManifest manifest;
    manifest.id = id;
    manifest.name = name;
    manifest.createdAt = dateFromUnixSeconds(createdAt);
    manifest.locale = "en-US";
    manifest.status = status;
    for (int index = 0; index < chunks; ++index) {
        // Chunks follow each other without a gap: index 1 starts at 1 * 30 = 30 s and ends at 60
        // s. The frame count agrees with the length, 48000 frames a second over 30 s being
        // 1,440,000.
        AudioChunkRecord chunk;
        chunk.id = "chunk" + std::to_string(index);
        chunk.track = "mic";
        chunk.relativePath = "audio/mic/" + chunk.id + ".caf";
        chunk.start = index * 30.0;
        chunk.end = chunk.start + 30;
        chunk.sampleRate = 48000;
        chunk.channels = 1;
        chunk.frameCount = 1'440'000;
        manifest.chunks.push_back(chunk);
    }
    AtomicFile::writeJSON(manifest, SessionPaths::manifest(folder), 0600);
    return folder;
}

// The sessions are created oldest first and B before A, so creation order cannot produce the
// expected result. Both ties carry time 2,000 and come out by id, A before B, ahead of the session
// from 1,000.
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
    // The manifest of this session still says "Tie A", so a row named "Renamed" can only have
    // taken its name from meeting.json.
    info.sessionID = tieA;
    info.name = "Renamed";
    AtomicFile::writeJSON(info, SessionPaths::meetingInfo(tieAFolder), 0600);
    // Not session folders.
    std::filesystem::create_directories(root / ".hidden.auren");
    // Here the extension is the whole name, which leaves nothing to serve as an id.
    std::filesystem::create_directories(root / ".auren");
    std::filesystem::create_directories(root / "Other");
    writeFile(root / "file.auren", "x");
    // The link leads to a real session, so a listing that followed links would show tie A twice
    // and the count would be four.
    ASSERT_EQ(::symlink(tieAFolder.c_str(), (root / "link.auren").c_str()), 0);

    const auto rows = SessionCatalog::list(root.path(), currentDate());
    // The rows are indexed below, so a wrong count has to stop the test here.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].id, tieA);
    EXPECT_EQ(rows[0].name, "Renamed");
    EXPECT_EQ(rows[1].id, tieB);
    EXPECT_EQ(rows[1].state, SessionState::audioOnly);
    EXPECT_EQ(rows[2].id, older);
    EXPECT_EQ(rows[2].chunkCount, 2);
    EXPECT_EQ(rows[2].directory, SessionPaths::folder(older, root.path()));
    for (const auto& row : rows) {
        // No process stands behind these folders, whatever their manifests say, so there is no
        // phase to show either.
        EXPECT_EQ(row.liveness, RecorderLiveness::dead);
        EXPECT_FALSE(row.phase);
    }
    // A root that does not exist gives an empty list, not an error.
    EXPECT_TRUE(SessionCatalog::list(root / "missing", currentDate()).empty());
}

// With no manifest to read, the row falls back on the folder: the id is its name without the
// extension and the display name is the full name. The folder is still listed, so the user can see
// that something is there.
TEST(SessionCatalog, AFolderWithoutAManifestIsADamagedRow) {
    TemporaryFolder root;
    std::filesystem::create_directories(root / "Broken.auren");
    const auto rows = SessionCatalog::list(root.path(), currentDate());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, "Broken");
    EXPECT_EQ(rows[0].name, "Broken.auren");
    EXPECT_EQ(rows[0].state, SessionState::damaged);
    EXPECT_EQ(rows[0].manifestStatus, "");
    EXPECT_EQ(rows[0].chunkCount, 0);
    EXPECT_GT(rows[0].createdAt, dateFromUnixSeconds(0));  // the folder's own time
}

// One session is listed twice, while its recorder is paused and after it was told to exit. Pausing
// still counts as capturing, and the pid is gone from the row once the recorder has exited.
TEST(SessionCatalog, ARunningRecorderShowsItsPhase) {
    TemporaryFolder root;
    FakeRecorder recorder(root.path());
    recorder.tell("phase paused");
    auto rows = SessionCatalog::list(root.path(), currentDate());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].state, SessionState::recording);
    EXPECT_EQ(rows[0].liveness, RecorderLiveness::capturing);
    EXPECT_EQ(rows[0].phase, RecorderPhase::paused);
    EXPECT_EQ(rows[0].pid, static_cast<std::int32_t>(recorder.pid()));

    recorder.tell("exit requested");
    rows = SessionCatalog::list(root.path(), currentDate());
    EXPECT_EQ(rows[0].state, SessionState::complete);
    EXPECT_EQ(rows[0].phase, RecorderPhase::exited);
    EXPECT_FALSE(rows[0].pid);
}

TEST(SessionCatalog, StateOfAManifestStatusAndALiveness) {
    using L = RecorderLiveness;
    using S = SessionState;
    // Liveness matters only for the two unfinished statuses: "recording" with a dead recorder
    // becomes interrupted, while "complete" stays complete even beside a capturing one. Statuses
    // are matched by exact case, so "Damaged" is unknown and, like the empty status, gives
    // incomplete.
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

}  // namespace SessionCatalogTests
}  // namespace auren

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <random>
#include <thread>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Session/ArchiveStatus.hpp"
#include "AurenStorage/Files/ChunkFile.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "Support/ChildProcess.hpp"
#include "SessionRecoveryFixture.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace {

using namespace auren::testsupport;
using namespace auren::testsupport::recovery;

// The chunk number of "audio/<track>/<number>.caf".
int numberOf(const std::string& path) { return std::stoi(path.substr(path.rfind('/') + 1, 6)); }

// The highest chunk number among the chunk files on disk, 0 when none.
int lastChunkOnDisk(const fs::path& session) {
    int last = 0;
    for (const char* track : {"mic", "system"}) {
        for (const auto& name : namesIn(session / "audio" / track)) {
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
        const auto archive = SessionArchive::create(root.path(), "Crash", AudioSource::microphoneAndSystem, "en-US",
                                                    SpeechBackend::speech, std::nullopt);
        session = archive->directory();
        archive->releaseLock();
    }
    {
        ChildProcess writer(std::string(AUREN_TEST_HELPERS_DIR) + "/session_recovery_writer",
                            {session.string(), std::to_string(seed)});
        ASSERT_EQ(writer.readLine(), "ready");
        std::this_thread::sleep_for(delay);
    }  // SIGKILL
    const std::string torn = AurenJSON::line(ArchiveEvent{1, {}, "marker", {}}).substr(0, tornBytes);
    std::ofstream(SessionPaths::events(session), std::ios::binary | std::ios::app) << torn;
    const std::string journalBefore = readFile(SessionPaths::events(session));

    const RecoveryReport report = SessionArchive::recover(session);

    // No JSON file is damaged.
    const SessionManifest manifest = SessionArchive::readManifest(session);
    EXPECT_EQ(manifest.status, ArchiveStatus::interrupted);
    const EventJournal journal = SessionArchive::readEvents(session);
    EXPECT_FALSE(journal.tornTail);
    EXPECT_EQ(journal.unreadableLines, 0);
    ASSERT_FALSE(journal.events.empty());
    EXPECT_EQ(journal.events.back().kind, "archiveRecovered");
    std::vector<std::string> backups;
    for (const auto& name : namesIn(session)) {
        if (name.starts_with("events.before-recovery-")) backups.push_back(name);
    }
    ASSERT_EQ(backups.size(), torn.empty() ? 0u : 1u);
    if (!torn.empty()) {
        EXPECT_EQ(readFile(session / backups[0]), journalBefore);
    }

    // Every listed chunk verifies.
    EXPECT_TRUE(report.missingChunks.empty());
    EXPECT_TRUE(report.corruptChunks.empty());
    std::set<int> listed;
    for (const auto& chunk : manifest.chunks) {
        const ChunkReading reading = ChunkFile::read(SessionArchive::chunkFile(chunk, session), false);
        EXPECT_EQ(chunk.sha256, reading.sha256) << chunk.relativePath;
        EXPECT_EQ(chunk.frameCount, reading.frames) << chunk.relativePath;
        EXPECT_EQ(chunk.sampleRate, reading.sampleRate) << chunk.relativePath;
        listed.insert(numberOf(chunk.relativePath));
    }

    // Only the last chunk file, the one being written, can be left out.
    const int last = lastChunkOnDisk(session);
    for (int number = 1; number < last; ++number) EXPECT_TRUE(listed.contains(number)) << number;
    for (const auto& path : report.unindexedChunks) EXPECT_EQ(numberOf(path), last) << path;
    EXPECT_EQ(report.unrecoveredChunks, report.unindexedChunks);

    // Recovering again changes nothing.
    const auto before = FolderSnapshot::of(session);
    SessionArchive::recover(session);
    EXPECT_EQ(FolderSnapshot::of(session), before);
}

TEST(SessionRecoveryCrash, AWriterKilledAtRandomMomentsLosesAtMostItsUnfinishedChunk) {
    std::uint32_t seed = std::random_device()();
    if (const char* chosen = std::getenv("AUREN_CRASH_SEED")) seed = static_cast<std::uint32_t>(std::stoul(chosen));
    std::cout << "crash test seed " << seed << " (repeat with AUREN_CRASH_SEED=" << seed << ")" << std::endl;
    RecordProperty("seed", std::to_string(seed));
    std::mt19937 random(seed);
    constexpr int rounds = 16;
    for (int round = 0; round < rounds; ++round) {
        const std::uint32_t roundSeed = random();
        const std::chrono::microseconds delay(random() % 80'000);
        const std::size_t tornBytes = random() % 2 == 0 ? 0 : 1 + random() % 40;
        SCOPED_TRACE("round " + std::to_string(round) + ", delay " + std::to_string(delay.count()) + " us, " +
                     std::to_string(tornBytes) + " torn bytes");
        crashAndRecover(roundSeed, delay, tornBytes);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace auren

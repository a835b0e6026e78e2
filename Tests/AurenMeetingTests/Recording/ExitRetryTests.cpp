#include <gtest/gtest.h>

#include <atomic>

#include "AurenCore/Recorder/RecorderPhase.hpp"
#include "AurenMeeting/Recording/ExitRetry.hpp"
#include "AurenMeeting/Recording/ExitStatusWait.hpp"
#include "AurenMeeting/Recording/StatusWriter.hpp"
#include "RecordingTestSupport.hpp"

namespace auren {
namespace ExitRetryTests {

using namespace testsupport;

// An exit record that no try can write (the session folder stays), under a
// retry that holds the session's writer lock.
TEST(ExitRetry, GivesUpAfterItsLastTryAndReleasesWhatItHolds) {
    WorkerPool workers;
    WorkerPool::ProcessScope usingWorkers{workers};
    TemporaryFolder root;
    auto archive = SessionArchive::create(root.path(), "Standup", AudioSource::microphone, "en-CA",
                                          SpeechBackend::speech, std::nullopt);
    const auto folder = archive->directory();
    auto timer = std::make_shared<ManualTimer>();
    std::atomic<int> exitWrites{0};
    std::atomic<int> pauses{0};
    RecorderStatus initial;
    initial.sessionID = archive->id();
    auto writer = StatusWriter::make(
        folder, initial, 1h, timer, nullptr,
        [&](const RecorderStatus& status, const std::filesystem::path& url) {
            if (status.phase == RecorderPhase::exited) {
                ++exitWrites;
                throw AurenError::io("Cannot save status.json: Read-only file system.");
            }
            AtomicFile::writeJSON(status, url, 0600);
        },
        nullptr, [&](BootClock::duration) { ++pauses; });
    RecorderExit exit;
    exit.archiveStatus = "complete";
    exit.reason = StopReason::requested;

    auto retry = std::make_shared<ExitRetry>(folder, archive->id(), exit);
    ExitStatusWait wait;
    wait.store(retry);
    retry->holdWriterLock(archive);
    retry->start(writer, timer, 50ms, 400ms, 3);
    EXPECT_FALSE(writerLockFree(folder));
    // The retry asleep on the timer beside the status heartbeat: move the
    // clock on in small steps.
    for (int step = 0; step < 200 && !retry->isDone(); ++step) {
        ASSERT_TRUE(waitUntil([&] { return retry->isDone() || timer->pendingCount() == 2; }));
        if (!retry->isDone()) timer->advance(10ms);
    }
    ASSERT_TRUE(retry->isDone());
    EXPECT_TRUE(retry->gaveUp());
    EXPECT_TRUE(wait.gaveUp());
    EXPECT_FALSE(retry->finished());
    EXPECT_EQ(exitWrites.load(), 9);  // three tries of the writer's three attempts
    EXPECT_EQ(pauses.load(), 6);      // every wait between attempts through the writer's pause
    EXPECT_TRUE(writerLockFree(folder));
    EXPECT_FALSE(writer->isFinished());
}

}  // namespace ExitRetryTests
}  // namespace auren

/*
 * Exercises the end of a recording, when the exit record goes to the status file. FailingExit
 * builds a recorder whose exit writes fail on demand and sends it into its first failed exit, so
 * the tests start with a retry already waiting on the manual timer. From there one test lets the
 * writes succeed again and another deletes the folder, and both watch when the locks are let go.
 * The last test uses a plain fixture to show that control requests are still answered during the
 * stop.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "AurenCore/Recorder/RecorderPhase.hpp"
#include "ControlTestSupport.hpp"
#include "RecordingTestSupport.hpp"
#include "Support/EnvironmentScope.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace RecorderExitSequenceTests {

using namespace testsupport;

// A status file write that fails for the exit record while `failing`, and
// notes the hand-moved time of every exit attempt.
struct ExitWrites {
    std::shared_ptr<ManualTimer> timer;
    std::mutex mutex;
    std::vector<BootClock::time_point> attempts;
    // Atomic because the test clears it while the retry may be reading it on another thread.
    std::atomic<bool> failing{true};

    std::size_t count() {
        std::lock_guard lock(mutex);
        return attempts.size();
    }
    std::vector<BootClock::time_point> snapshot() {
        std::lock_guard lock(mutex);
        return attempts;
    }
};

struct FailingExit {
    RecorderFixture f;
    std::shared_ptr<ExitWrites> writes = std::make_shared<ExitWrites>();
    RecordingDependencies d = f.dependencies();
    std::shared_ptr<Recorder> recorder;
    std::filesystem::path folder;

    FailingExit() {
        writes->timer = f.timer;
        d.tuning.exitRetry = std::chrono::milliseconds(50);
        d.tuning.exitRetryLimit = std::chrono::milliseconds(400);
        // An hour is far beyond the few seconds these tests advance, so no tick falls due and
        // disturbs the count of pending timers.
        d.tuning.tick = std::chrono::hours(1);
        d.exitStatusWait = std::make_shared<ExitStatusWait>();
        d.statusWrite = [writes = writes](const RecorderStatus& status, const std::filesystem::path& url) {
            // Only the exit record is counted and made to fail. The attempt is noted before the
            // throw, so failed writes appear in the list too; every other phase goes to disk as
            // usual.
            if (status.phase == RecorderPhase::exited) {
                {
                    std::lock_guard lock(writes->mutex);
                    writes->attempts.push_back(writes->timer->now());
                }
                if (writes->failing) throw AurenError::io("The disk is full.");
            }
            AtomicFile::writeJSON(status, url, 0600, testsupport::testEnv());
        };
        recorder = f.make(f.options(), d);
        folder = recorder->archive()->directory();
        RecorderExit exit;
        exit.archiveStatus = "incomplete";
        exit.reason = StopReason::requested;
        exit.message = "Stopped.";
        f.await(recorder->exitSequence().exitStatus(exit));
    }

    // The retry is asleep on the timer (beside the status heartbeat).
    bool settled() {
        return waitUntil([&] { return f.timer->pendingCount() == 2; });
    }
    // Moves the clock in small steps until `done`.
    bool advanceUntil(const std::function<bool()>& done) {
        for (int step = 0; step < 400; ++step) {
            if (!waitUntil([&] { return done() || f.timer->pendingCount() == 2; })) return false;
            if (done()) return true;
            f.timer->advance(std::chrono::milliseconds(10));
        }
        return done();
    }
};

TEST(RecorderExitSequence, AFailingExitKeepsItsLocksAndRetriesWithDoublingWaitsUntilAWriteSucceeds) {
    FailingExit e;
    EXPECT_FALSE(e.recorder->exitSequence().exitWritten());
    EXPECT_TRUE(std::filesystem::exists(e.folder / "control" / ".closed"));
    EXPECT_FALSE(writerLockFree(e.folder));
    EXPECT_TRUE(e.d.exitStatusWait->retrying());
    ASSERT_EQ(e.writes->count(), 3u);  // the status writer's own three attempts

    // Five more tries, each of three attempts.
    ASSERT_TRUE(e.advanceUntil([&] { return e.writes->count() >= 18; }));
    const auto attempts = e.writes->snapshot();
    std::vector<std::int64_t> waits;
    // Every third entry opens a new try, so the distance from one opener to the next is the wait
    // between tries. It doubles from 50 ms and stays at 400, the limit set in the fixture.
    for (std::size_t i = 3; i < 18; i += 3) {
        waits.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(attempts[i] - attempts[i - 3]).count());
    }
    EXPECT_EQ(waits, (std::vector<std::int64_t>{50, 100, 200, 400, 400}));
    // Until the exit is on disk the folder must stay locked and its control closed, since the
    // status file does not yet say that the recorder has ended.
    EXPECT_FALSE(writerLockFree(e.folder));
    EXPECT_TRUE(std::filesystem::exists(e.folder / "control" / ".closed"));

    e.writes->failing = false;
    const auto retry = e.recorder->exitSequence().exitRetry();
    ASSERT_TRUE(retry);
    ASSERT_TRUE(e.advanceUntil([&] { return retry->isDone(); }));
    EXPECT_TRUE(e.d.exitStatusWait->finished());
    EXPECT_TRUE(writerLockFree(e.folder));
    EXPECT_FALSE(std::filesystem::exists(e.folder / "control" / ".closed"));
    const auto status = statusFile(e.folder);
    EXPECT_EQ(status.phase, RecorderPhase::exited);
    EXPECT_EQ(status.exit->message, "Stopped.");
}

// Without a folder the exit can never be written, so retrying would hold the locks forever. The
// retry ends instead, but finished() stays false, as no exit was recorded.
TEST(RecorderExitSequence, ADeletedFolderEndsTheRetryWithItsLocksReleased) {
    FailingExit e;
    const auto retry = e.recorder->exitSequence().exitRetry();
    ASSERT_TRUE(retry);
    ASSERT_TRUE(e.settled());
    std::filesystem::remove_all(e.folder);
    const EnvironmentScope logging("AUREN_LOG", "1");
    testing::internal::CaptureStderr();
    e.f.timer->advance(std::chrono::milliseconds(50));
    const bool done = waitUntil([&] { return retry->isDone(); });
    // The captured output is taken back before the assertion on done, because a failing ASSERT
    // leaves the test at once and stderr would stay redirected.
    const std::string logged = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(done);
    EXPECT_FALSE(e.d.exitStatusWait->finished());
    EXPECT_NE(logged.find("Session " + e.recorder->archive()->id() + ": its folder is gone; releasing its locks"),
              std::string::npos)
        << logged;
}

TEST(RecorderExitSequence, ARequestSentWhileStoppingIsAnsweredAtTheNextPass) {
    RecorderFixture f;
    auto recorder = f.make(f.options(), f.dependencies());
    const auto folder = recorder->archive()->directory();
    std::filesystem::create_directories(folder / "control");
    recorder->exitSequence().answerRequestsWhileStopping();
    recorder->exitSequence().answerRequestsWhileStopping();  // one loop
    // The loop makes its first pass while there is no request. The one written afterwards is
    // picked up only when the timer moves on by a second.
    f.main->runUntilIdle();
    const std::string id = newUUIDString();
    writeFile(folder / "control" / (id + ".json"),
              AurenJSON::encode(requestJSON(id, recorder->archive()->id(), "pause"), true));
    f.timer->advance(std::chrono::seconds(1));
    const auto answered = [&] {
        for (const auto& ack : statusFile(folder).handledRequests) {
            if (ack.id == id) return true;
        }
        return false;
    };
    ASSERT_TRUE(f.pumpUntil(answered));
    const auto acks = statusFile(folder).handledRequests;
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_EQ(acks[0].result, ControlResult::ignored);
    EXPECT_EQ(acks[0].message, "The recorder is already stopping.");
    EXPECT_TRUE(recorder->exitSequence().answering());

    RecorderExit exit;
    exit.archiveStatus = "complete";
    exit.reason = StopReason::requested;
    // Writing the exit also ends the answering loop.
    f.await(recorder->exitSequence().exitStatus(exit));
    EXPECT_FALSE(recorder->exitSequence().answering());
}

}  // namespace RecorderExitSequenceTests
}  // namespace auren

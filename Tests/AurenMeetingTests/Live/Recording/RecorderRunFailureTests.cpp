/*
 * Breaks a running recording from inside its loop and checks what it leaves on disk. A table of
 * failure cases feeds one checking function: each case changes the dependencies before the
 * recorder is made, then triggers its fault about a second into the run. The run must end by
 * throwing the case's error. The manifest, the recovery report, status.json, the writer lock and
 * the power assertions are then read back from the session folder and the fixture.
 */
#include <gtest/gtest.h>

#include "AurenCore/Recorder/RecorderPhase.hpp"
#include "RecordingTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace RecorderRunFailureTests {

using namespace testsupport;

// A microphone recording run by `Recorder::run` while the hand-moved clocks
// go on in 0.1 s steps; audio arrives for its first second, then `arm`
// breaks something the run loop reaches.
struct FailingRun {
    // Declared first because the dependencies below are built from it, and members are initialised
    // in declaration order.
    RecorderFixture f;
    RecordingDependencies d = f.dependencies();
    std::shared_ptr<FakeCapture> capture = std::make_shared<FakeCapture>();
    // Shared, so that a dependency made before the run can hold it and see it change during the
    // run.
    std::shared_ptr<std::atomic<bool>> armed = std::make_shared<std::atomic<bool>>(false);

    FailingRun() { f.captures.push_back(capture); }

    LaunchedTask<RecordingOutcome> run(const std::shared_ptr<Recorder>& recorder, const std::function<void()>& arm) {
        auto running = launch(f.main, recorder->run());
        // Also ends when the run finishes early, so a start that fails is reported by the caller's
        // checks. EXPECT is used because ASSERT needs a function returning void.
        EXPECT_TRUE(f.pumpUntil([&] { return capture->startCount() == 1 || running.isFinished(); }));
        for (int step = 0; step < 60 && !running.isFinished(); ++step) {
            if (step < 10) {
                capture->stream->offer(
                    CapturedAudio{"mic", PCMFrame(std::vector<float>(4800, 0.1f), 48000, 1, step * 0.1), false, std::nullopt});
            }
            // Ten frames of 4800 samples at 48 kHz give audio from 0 to 1.0 s; by step 12 the
            // clock has moved 1.2 s, so the fault comes after all of it was offered.
            if (step == 12) arm();
            f.clock->advance(0.1);
            f.timer->advance(100ms);
            f.pumpUntil([&] { return f.main->pendingCount() == 0; });
            std::this_thread::sleep_for(5ms);
        }
        EXPECT_TRUE(f.driveUntil([&] { return running.isFinished(); }));
        return running;
    }
};

// `setUp` runs before the recorder is made from `r.d`; `arm` runs in mid-recording, so it acts
// through objects shared with those dependencies.
struct FailureCase {
    std::string name;
    std::string error;
    std::function<void(FailingRun&)> setUp;
    std::function<void(FailingRun&)> arm;
};

void expectAFinishedSessionAndAnExitRecord(const FailureCase& c) {
    FailingRun r;
    c.setUp(r);
    auto recorder = r.f.make(r.f.options(), r.d);
    const auto folder = recorder->archive()->directory();
    const auto running = r.run(recorder, [&] { c.arm(r); });
    ASSERT_TRUE(running.isFinished());
    std::string thrown;
    try {
        running.get();
        // Does not throw, so `thrown` stays empty and the comparison below fails as well.
        ADD_FAILURE() << "the recording succeeded";
    } catch (const std::exception& error) {
        thrown = error.what();
    }
    EXPECT_EQ(thrown, c.error);

    // The audio written so far is listed in a finished manifest, and the
    // folder reads as one that needs no recovery.
    const auto manifest = SessionArchive::readManifest(folder, testsupport::testEnv());
    EXPECT_EQ(manifest.status, "transcriptionIncomplete");
    EXPECT_FALSE(manifest.chunks.empty());
    const auto report = SessionArchive::inspectRecovery(folder, testsupport::testEnv());
    EXPECT_TRUE(report.manifest.has_value()) << report.manifestError.value_or("");
    EXPECT_TRUE(report.unindexedChunks.empty());
    EXPECT_FALSE(report.needsAttention());

    // status.json carries the exit record, and it names the failure.
    const auto status = statusFile(folder);
    EXPECT_EQ(status.phase, RecorderPhase::exited);
    ASSERT_TRUE(status.exit.has_value());
    EXPECT_EQ(status.exit->message, c.error);
    EXPECT_EQ(status.exit->archiveStatus, "transcriptionIncomplete");
    // Neither case asks for a stop, yet the reason reads `requested`; the message is what tells
    // the failure apart.
    EXPECT_EQ(status.exit->reason, StopReason::requested);

    EXPECT_TRUE(writerLockFree(folder));
    // Without this check an empty list would let the loop below pass with nothing tested.
    ASSERT_FALSE(r.f.assertions.empty());
    for (const auto& assertion : r.f.assertions) EXPECT_TRUE(assertion->released);
}

TEST(RecorderRunFailure, AnErrorInsideTheRunLoopLeavesAFinishedSessionAndAnExitRecordNamingIt) {
    const std::vector<FailureCase> cases{
        {"the capture factory throws at a restart", "The sound server refused a new capture.",
         [](FailingRun& r) {
             auto made = std::make_shared<int>(0);
             // The first call sees 0 and returns the capture; the second, made for the restart,
             // sees 1 and throws.
             r.d.makeCapture = [capture = r.capture, made]() -> std::shared_ptr<MeetingCapture> {
                 if ((*made)++ > 0) throw AurenError::unavailable("The sound server refused a new capture.");
                 return capture;
             };
         },
         // The stream ends unexpectedly: the machine restarts capture at once.
         [](FailingRun& r) { r.capture->stream->finish(); }},
        {"an input of the loop throws", "The audio environment cannot be read.",
         [](FailingRun& r) {
             r.d.environmentEvents = [armed = r.armed]() -> std::vector<std::string> {
                 if (armed->load()) throw AurenError::io("The audio environment cannot be read.");
                 return {};
             };
         },
         [](FailingRun& r) { r.armed->store(true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectAFinishedSessionAndAnExitRecord(c);
    }
}

}  // namespace RecorderRunFailureTests
}  // namespace auren

/*
 * Drives whole recordings from options to outcome with fake captures and a clock and timer moved
 * by hand. The tests cover refused options, a normal run, a run without audio, a start that fails
 * and the disk check. Each loop that plays out a recording moves clock and timer by the same step
 * and then empties the main executor, because the workflow advances only when all three do.
 * Results are read twice where possible: from the returned outcome or error, and from the files
 * left in the session folder.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "AurenCore/Recorder/RecorderPhase.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenMeeting/Live/Recording/RecordingWorkflow.hpp"
#include "AurenStorage/Files/AtomicFileHooks.hpp"
#include "RecordingTestSupport.hpp"
#include "Support/FileHooksEnv.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace RecordingWorkflowTests {

using namespace testsupport;

// Each case spoils one option and expects the exact message, so a new rule in the validation needs
// its own row here.
TEST(RecordingWorkflow, ValidationRefusesBeforeAnythingIsWritten) {
    RecorderFixture f;
    struct Case {
        std::function<void(RecordingOptions&)> change;
        std::string message;
    };
    // Not-a-number has its own row because it compares false with everything: a test for "zero or
    // less" alone would let it through. The speaker counts 0 and 21 lie just outside the accepted
    // range of 1 to 20. In the last row the first language is fr-CA while the live one is en-CA,
    // and listing en-CA second does not help.
    const std::vector<Case> cases{
        {[](RecordingOptions& o) { o.duration = 0.0; }, "Duration must be positive and finite."},
        {[](RecordingOptions& o) { o.duration = -1.0; }, "Duration must be positive and finite."},
        {[](RecordingOptions& o) { o.duration = std::numeric_limits<double>::infinity(); }, "Duration must be positive and finite."},
        {[](RecordingOptions& o) { o.duration = std::nan(""); }, "Duration must be positive and finite."},
        {[](RecordingOptions& o) { o.applicationBundleID = "org.example.call"; },
         "--app applies to system audio, not mic-only recording."},
        {[](RecordingOptions& o) { o.expectedSpeakers = 0; }, "The expected number of speakers must be between 1 and 20."},
        {[](RecordingOptions& o) { o.expectedSpeakers = 21; }, "The expected number of speakers must be between 1 and 20."},
        {[](RecordingOptions& o) { o.languages = {"fr-CA", "en-CA"}; },
         "The meeting's first language must be the one it is transcribed in live (en-CA)."},
    };
    for (const auto& c : cases) {
        auto o = f.options();
        c.change(o);
        // The fixture is shared by all cases, so the counter is reset to count this case's
        // restores alone.
        f.stop->restores = 0;
        try {
            f.await(RecordingWorkflow::run(o, f.dependencies()));
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const AurenError& error) {
            EXPECT_EQ(error.kind(), AurenError::Kind::invalidInput);
            EXPECT_EQ(error.what(), c.message);
        }
        // A refused run still restores the stop source, and does so exactly once.
        EXPECT_EQ(f.stop->restores, 1);
    }
    auto o = f.options();
    o.sessionID = "abc";
    try {
        RecordingWorkflow::validated(o);
        ADD_FAILURE();
    } catch (const AurenError& error) {
        const std::string text = error.what();
        EXPECT_EQ(text.rfind("A session ID must be a UUID, like ", 0), 0u);
        // The fixed beginning of the message is 34 characters long and a UUID in text form 36, so
        // this cuts out the sample ID. It must itself parse, since a user may copy its form.
        EXPECT_TRUE(UUID::parse(text.substr(34, 36)).has_value());
        EXPECT_EQ(text.back(), '.');
    }
    o.sessionID = "0f8fad5b-d9cb-469f-a165-70867728950e";
    // A valid ID in lower case is accepted but handed on in upper case, so the value returned can
    // differ from the one given.
    EXPECT_EQ(RecordingWorkflow::validated(o).sessionID, "0F8FAD5B-D9CB-469F-A165-70867728950E");
    // Checked once after all the refusals: had any case created a session folder, the root would
    // not be empty.
    EXPECT_TRUE(std::filesystem::is_empty(f.root.path()));
}

TEST(RecordingWorkflow, ARecordOnlyRecordingRunsFromOptionsToOutcome) {
    RecorderFixture f;
    auto o = f.options();
    o.duration = 1.0;
    std::vector<RecorderPhase> phases;
    auto d = f.dependencies();
    d.statusObserver = [&](const RecorderStatus& status) {
        // Repeated statuses in the same phase are recorded once, so the list shows changes of
        // phase and not the number of updates.
        if (phases.empty() || phases.back() != status.phase) phases.push_back(status.phase);
    };
    auto capture = std::make_shared<FakeCapture>();
    f.captures.push_back(capture);
    const auto running = launch(f.main, RecordingWorkflow::run(o, d));
    // Audio may be offered only once the capture has started, so the test waits for that before it
    // moves any clock.
    ASSERT_TRUE(f.pumpUntil([&] { return capture->startCount() == 1; }));
    // Two seconds of audio in 0.1 s steps while the clocks move.
    for (int step = 0; step < 40 && !running.isFinished(); ++step) {
        // Twenty buffers of 4800 frames at 48000 Hz last 0.1 s each. That is twice the recording's
        // one second, so the audio does not run out before the duration does. The 40 steps cap the
        // loop at four simulated seconds.
        if (step < 20) {
            capture->stream->offer(CapturedAudio{
                "mic", PCMFrame(std::vector<float>(4800, 0.1f), 48000, 1, step * 0.1), false, std::nullopt});
        }
        f.clock->advance(0.1);
        f.timer->advance(100ms);
        // Queued work is run to the end before the next step, so the workflow sees each moment in
        // turn. The short real sleep after it gives other threads time to queue more.
        f.pumpUntil([&] { return f.main->pendingCount() == 0; });
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(f.pumpUntil([&] { return running.isFinished(); }));
    const auto outcome = running.get();
    EXPECT_EQ(outcome.archiveStatus, "audioOnly");
    EXPECT_EQ(outcome.stopReason, StopReason::duration);
    EXPECT_FALSE(outcome.transcriptID.has_value());
    // The reason is read back from the session folder, so it must have been saved and not only
    // returned.
    EXPECT_EQ(RecordingWorkflow::recordedStopReason(outcome.directory, testsupport::testEnv()), StopReason::duration);
    const auto status = statusFile(outcome.directory);
    EXPECT_EQ(status.phase, RecorderPhase::exited);
    EXPECT_EQ(status.exit->archiveStatus, "audioOnly");
    EXPECT_FALSE(SessionArchive::readManifest(outcome.directory, testsupport::testEnv()).chunks.empty());
    EXPECT_EQ(f.stop->restores, 1);
    // An assertion and not an expectation, because front and back below need a list that is not
    // empty.
    ASSERT_GE(phases.size(), 3u);
    EXPECT_EQ(phases.front(), RecorderPhase::starting);
    EXPECT_EQ(phases.back(), RecorderPhase::exited);
    EXPECT_NE(std::find(phases.begin(), phases.end(), RecorderPhase::stopping), phases.end());
    // Taking the lock again works only if the finished run has let go of it.
    EXPECT_NO_THROW(SessionArchive::acquireLock(outcome.directory, testsupport::testEnv()));
}

// The capture starts normally but is never offered a buffer. The duration of 0.5 s runs out within
// the loop's three simulated seconds, and the end of the recording then turns into an error.
TEST(RecordingWorkflow, NoChunkEndsAsAFailedCaptureWithOneSentence) {
    RecorderFixture f;
    auto o = f.options();
    o.duration = 0.5;
    auto capture = std::make_shared<FakeCapture>();
    f.captures.push_back(capture);
    const auto running = launch(f.main, RecordingWorkflow::run(o, f.dependencies()));
    for (int step = 0; step < 30 && !running.isFinished(); ++step) {
        f.clock->advance(0.1);
        f.timer->advance(100ms);
        f.pumpUntil([&] { return f.main->pendingCount() == 0; });
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(f.pumpUntil([&] { return running.isFinished(); }));
    try {
        running.get();
        FAIL() << "a recording without audio succeeded";
    } catch (const AurenError& error) {
        const std::string text = error.what();
        // Only the beginning is compared; what follows "Saved audio: " is left open.
        EXPECT_EQ(text.rfind("Recording stopped with an error: No audio buffers were captured. Saved audio: ", 0), 0u)
            << text;
    }
    const auto sessions = std::vector<std::filesystem::directory_entry>(
        std::filesystem::directory_iterator(f.root.path()), std::filesystem::directory_iterator());
    // The session folder stays even though no audio came, unlike after a start that fails.
    ASSERT_EQ(sessions.size(), 1u);
    const auto failed = eventsOf(sessions[0].path(), MeetingEventKind::captureFailed);
    ASSERT_EQ(failed.size(), 1u);
    // The event holds the bare cause, while the thrown error wraps the same sentence in a longer
    // one.
    EXPECT_EQ(failed[0].details.at("error"), "No audio buffers were captured.");
    EXPECT_EQ(SessionArchive::readManifest(sessions[0].path(), testsupport::testEnv()).status, "incomplete");
}

// Both ways to fail, in the capture and in the first files, must end with the original error and
// an empty root folder.
TEST(RecordingWorkflow, AStartThatFailsBeforeAnyAudioLeavesNoSessionFolder) {
    // A hook returns the error number to fail a call with, or 0 to let it through. The second case
    // gives EIO for creating meeting.json alone, so every other file operation still works, and
    // "Input/output error" in its message is the text for EIO.
    const struct {
        std::string what;
        AtomicFile::Hooks hooks;
        std::function<void(FakeCapture&)> capture;
        std::string error;
    } cases[] = {
        {"the capture does not start", {}, [](FakeCapture& c) { c.startBehaviour = FakeCapture::Behaviour::fail; },
         "The capture failed."},
        {"the setup files cannot be written",
         {.failCall = [](const std::string& call) { return call == "create meeting.json" ? EIO : 0; }},
         [](FakeCapture&) {}, "Cannot create a temporary file for meeting.json: Input/output error."},
    };
    for (const auto& c : cases) {
        // A new fixture for each case, so that the empty root at the end speaks for this case
        // only.
        RecorderFixture f;
        auto capture = std::make_shared<FakeCapture>();
        c.capture(*capture);
        f.captures.push_back(capture);
        try {
            const SystemEnv env = testsupport::envWithHooks(c.hooks);
            RecordingDependencies d = f.dependencies();
            // The hooks take effect through the services' environment, so it has to be replaced
            // before the dependencies are moved into the run.
            d.services.env = env;
            f.await(RecordingWorkflow::run(f.options(), std::move(d)));
            ADD_FAILURE() << "started: " << c.what;
        } catch (const AurenError& error) {
            EXPECT_EQ(error.what(), c.error) << c.what;
        }
        EXPECT_TRUE(std::filesystem::is_empty(f.root.path())) << c.what;
    }
}

// Stands for a volume whose free space cannot be read, as opposed to one that is full.
struct FailingFreeSpace final : FreeSpaceProvider {
    std::int64_t availableBytes(const std::filesystem::path&) const override {
        throw AurenError::io("Cannot measure free space: Input/output error.");
    }
};

// Too little space and unknown space are treated differently: the first refuses the recording, the
// second only leaves a line in the log.
TEST(RecordingWorkflow, TheDiskCheckRefusesBeforeAnyFolderAndShrugsOffAFailedMeasurement) {
    RecorderFixture f;
    auto d = f.dependencies();
    d.freeSpace = std::make_shared<FixedFreeSpace>(std::int64_t{1'000'000});
    try {
        f.await(RecordingWorkflow::run(f.options(), d));
        ADD_FAILURE() << "a full disk was accepted";
    } catch (const AurenError& error) {
        EXPECT_EQ(error.kind(), AurenError::Kind::unavailable);
        EXPECT_EQ(std::string(error.what()).rfind("Not enough free disk space to record: ", 0), 0u) << error.what();
    }
    EXPECT_TRUE(std::filesystem::is_empty(f.root.path()));

    d.freeSpace = std::make_shared<FailingFreeSpace>();
    LogCapture log;
    // The check is called by itself here, so no recording has to be played out to see that a
    // failed measurement does not throw.
    EXPECT_NO_THROW(RecordingWorkflow::checkDisk(f.options(), d));
    // The phrase appears twice because the log line puts its own words in front of the provider's
    // message.
    EXPECT_TRUE(log.contains("Cannot measure free space before recording: Cannot measure free space: Input/output error."));
}

}  // namespace RecordingWorkflowTests
}  // namespace auren

/*
 * Drives an independent capture against fake captures and checks how it starts, merges, restarts
 * and stops them. With both sources requested, capture 0 records the microphone and later ones the
 * system audio; with one source, capture 0 is the sole one. The harness stands between test and
 * capture: a manual executor runs the tasks, a manual timer moves the deadlines, and the fakes
 * offer frames, fail or hang on demand. A fake's behaviour is set through configure before the
 * start, and after a change the executor has to be pumped before results can be checked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AurenAudio/Capture/CaptureInterruption.hpp"
#include "AurenAudioTests/AudioTestSupport.hpp"
#include "AurenAudioTests/CaptureTestSupport.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenCoreTests/Concurrency/ExecutorPump.hpp"
#include "AurenMeeting/Live/Capture/IndependentMeetingCapture.hpp"
#include "Live/Capture/FakeMeetingCapture.hpp"

namespace auren {
namespace IndependentMeetingCaptureTests {

using namespace std::chrono_literals;
using testsupport::audioFrame;
using testsupport::FakeCaptures;
using testsupport::FakeCaptureState;
using testsupport::messageOf;
using testsupport::nextWithin;
using Tracks = std::set<std::string>;

// The offset and its host time fix the origin that the tests expect: second 12.5 of the meeting
// lies at host time 5000, so second 0 lies at 5000 - 12.5 = 4987.5. The optional fields are filled
// too, so that a field dropped on the way to a capture shows up in a comparison.
CaptureRequest request(AudioSource source) {
    CaptureRequest made;
    made.source = source;
    made.applicationBundleID = "org.example.call";
    made.timelineOffset = 12.5;
    made.microphone = MicrophoneSelection::builtIn;
    made.offsetHostTime = 5000;
    made.screen = ScreenCaptureTarget::main;
    made.sessionDirectory = "/sessions/one";
    return made;
}

// The gap marked on a frame, readable in failure messages.
std::string gapOf(const CapturedAudio& frame) { return frame.discontinuity ? frame.discontinuity->rawValue : "none"; }
std::string gapOf(const std::optional<GapReason>& reason) { return reason ? reason->rawValue : "none"; }

// Wrapped as an exception_ptr because the fakes hold their start and stop errors in that form,
// with nullptr for no error, and finishing a frame stream takes one as well.
std::exception_ptr failure(const std::string& message) {
    return std::make_exception_ptr(AurenError::unavailable(message));
}

// An independent capture over fake captures, on a main executor and a
// clock that the test pumps and moves; the back-off sleeps are recorded.
struct Harness {
    // The capture's callbacks hold this and use captures, timer and sleeps. The capture is
    // therefore declared last, which makes its pointer go first on destruction, and a harness has
    // to stay where it was built.
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualTimer> timer = std::make_shared<ManualTimer>();
    FakeCaptures captures;
    std::vector<BootClock::duration> sleeps;
    std::shared_ptr<IndependentMeetingCapture> capture;

    explicit Harness(int capacity = 64) {
        capture = IndependentMeetingCapture::make(
            capacity, {[this] { return captures.make(); }, timer, [this](BootClock::duration delay) {
                           sleeps.push_back(delay);
                           return sleepFor(timer, delay);
                       }});
    }

    // Ends what the test left running (hanging fakes go on, the capture
    // stops) and waits until no task holds the capture or reads the frames
    // of a fake any more, so that nothing is left suspended on the executor
    // that goes with the test.
    ~Harness() {
        // Harmless for a test that has already stopped its capture, since a second stop returns at
        // once. The task is not kept, so a stop error does not surface here.
        launch(main, capture->stop());
        // A count of 1 means that only the harness still points to the capture, and only the
        // fake's own state to its frame stream. A suspended task would hold a further reference.
        const auto quiet = [&] {
            return capture.use_count() == 1 &&
                   std::all_of(captures.made.begin(), captures.made.end(),
                               [](const auto& state) { return state->frames.use_count() == 1; });
        };
        // One round may not be enough, because letting a start or stop finish can lead to further
        // work, such as another stop. After 20 rounds the loop gives up, and the expectation below
        // reports the task that is left.
        for (int round = 0; round < 20 && !quiet(); ++round) {
            for (const auto& state : captures.made) {
                if (state->releaseStart) state->finishStart();
                if (state->releaseStop) state->finishStop();
            }
            testsupport::pumpUntil(*main, quiet, std::chrono::milliseconds(50));
            // Moves the clock past waits that no fake can release, such as a back-off sleep or the
            // deadline of a stop. What becomes due runs when the next round pumps.
            timer->advance(IndependentMeetingCapture::stopLimit);
        }
        EXPECT_TRUE(quiet()) << "a task of the capture never ended";
        pump();
    }

    FakeCaptureState& made(std::size_t index) { return *captures.made.at(index); }

    // The returned task may still be unfinished if the fake's start hangs. An error of the start
    // stays in the task until get() rethrows it, so tests that expect success call get() as well.
    LaunchedTask<void> start(CaptureRequest request) {
        const auto task = launch(main, capture->start(std::move(request)));
        pump();
        return task;
    }
    LaunchedTask<void> stop() {
        const auto task = launch(main, capture->stop());
        pump();
        return task;
    }
    void pump() { main->runUntilIdle(); }
    // ASSERT_TRUE returns from this helper alone, which is why it has to return void. The calling
    // test goes on after the recorded failure.
    template <class Done>
    void pumpUntil(Done done) {
        ASSERT_TRUE(testsupport::pumpUntil(*main, done));
    }
    // The timer step by itself is not enough: the tasks it wakes run on the manual executor and
    // need the pump before a test can see their effect.
    void advance(BootClock::duration step) {
        timer->advance(step);
        pump();
    }

    // A frame offered by capture `index` and read from the merged stream.
    CapturedAudio relayed(std::size_t index, const std::string& track, double start) {
        // The merged stream has to be empty beforehand, as the read takes the oldest frame in it,
        // which would otherwise be an earlier one.
        made(index).frames->offer(audioFrame(track, start, 0.1));
        return *nextWithin(*capture->frames());
    }
};

// A refused second start must not create a capture or disturb the running one, so a frame is sent
// through after the refusal. The second harness shows that a stop before any start also uses the
// capture up: it finishes the frames, and the later start fails without making anything.
TEST(IndependentMeetingCapture, startsOnceAndNeverAfterAStop) {
    Harness h;
    const auto first = h.start(request(AudioSource::microphone));
    ASSERT_TRUE(first.isFinished());
    first.get();
    const auto second = h.start(request(AudioSource::microphone));
    EXPECT_EQ(messageOf([&] { second.get(); }), "Capture is already running or stopped.");
    EXPECT_EQ(h.captures.made.size(), 1U);
    EXPECT_EQ(h.relayed(0, "mic", 0).track, "mic");  // the first start is unaffected

    Harness unstarted;
    const auto stop = unstarted.stop();
    ASSERT_TRUE(stop.isFinished());
    stop.get();
    EXPECT_TRUE(unstarted.capture->frames()->isFinished());
    const auto late = unstarted.start(request(AudioSource::microphone));
    EXPECT_EQ(messageOf([&] { late.get(); }), "Capture is already running or stopped.");
    EXPECT_TRUE(unstarted.captures.made.empty());
}

// The first stop is still hanging when the test ends; the harness's destructor lets it finish. The
// count of 1 shows that the second call did not stop the fake again.
TEST(IndependentMeetingCapture, returnsAtOnceFromASecondStopWhileTheFirstWaits) {
    Harness h;
    h.captures.configure = [](std::size_t, FakeCaptureState& state) { state.stopHangs = true; };
    h.start(request(AudioSource::microphone)).get();
    const auto first = h.stop();
    const auto second = h.stop();
    EXPECT_FALSE(first.isFinished());
    ASSERT_TRUE(second.isFinished());
    second.get();
    EXPECT_EQ(h.made(0).stops, 1);
}

// With both sources, the microphone part keeps the offset, host time, screen and session folder
// and loses the application. The system part keeps the application and loses screen and folder.
TEST(IndependentMeetingCapture, givesEachCaptureItsPartOfTheRequest) {
    const CaptureRequest given = request(AudioSource::microphoneAndSystem);
    Harness h;
    // The fake reports this origin once started. The independent capture passes it on as its own
    // and hands it to the system capture.
    h.captures.configure = [](std::size_t, FakeCaptureState& state) { state.origin = 4987.5; };
    h.start(given).get();
    ASSERT_EQ(h.captures.made.size(), 2U);
    EXPECT_EQ(h.capture->hostTimeOrigin(), 4987.5);

    CaptureRequest microphone = given;
    microphone.source = AudioSource::microphone;
    microphone.applicationBundleID.reset();
    EXPECT_EQ(h.made(0).request, microphone);
    // The system audio goes on the first capture's timeline, without the screen.
    CaptureRequest system = given;
    system.source = AudioSource::system;
    // Offset 0 at host time 4987.5 describes the same timeline as offset 12.5 at host time 5000,
    // since both put second 0 at 4987.5.
    system.timelineOffset = 0;
    system.offsetHostTime = 4987.5;
    system.screen.reset();
    system.sessionDirectory.reset();
    EXPECT_EQ(h.made(1).request, system);

    // A single source needs no splitting, so its capture gets the request unchanged. The 60
    // seconds give a wrongly scheduled second capture time to appear.
    for (const AudioSource alone : {AudioSource::microphone, AudioSource::system}) {
        Harness single;
        single.start(request(alone)).get();
        single.advance(60s);
        ASSERT_EQ(single.captures.made.size(), 1U);
        EXPECT_EQ(single.made(0).request, request(alone));
    }
}

// The expected reason follows an order: a boundary reason wins, then the initial unavailability
// gives audioUnavailable, and without either the first system frame carries no mark.
TEST(IndependentMeetingCapture, marksTheFirstSystemFrameOfTheEpoch) {
    struct Case {
        AudioSource source;
        bool initiallyUnavailable;
        std::optional<GapReason> boundaryReason;
        std::optional<GapReason> expected;  // on the first system frame
    };
    const Case cases[] = {
        // The recording's start: the system stream's later start is no gap.
        {AudioSource::microphoneAndSystem, false, std::nullopt, std::nullopt},
        {AudioSource::microphoneAndSystem, true, std::nullopt, GapReason::audioUnavailable},
        {AudioSource::microphoneAndSystem, true, GapReason::sleep, GapReason::sleep},
        {AudioSource::system, false, GapReason::captureRestarted, GapReason::captureRestarted},
        {AudioSource::microphone, false, GapReason::sleep, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "initially unavailable " << c.initiallyUnavailable);
        Harness h;
        CaptureRequest given = request(c.source);
        given.initialSystemUnavailable = c.initiallyUnavailable;
        given.boundaryReason = c.boundaryReason;
        h.start(given).get();
        // The last capture made is number 1 when both sources are recorded and number 0 for a
        // single source. In the microphone case, the microphone's capture is thus offered a frame
        // labelled "system", and even then the boundary reason must not be put on it.
        const std::size_t system = h.captures.made.size() - 1;
        const bool recordsSystem = c.source != AudioSource::microphone;
        // The two sets differ before the first frame: a track is unavailable here only if the
        // request said so, but its tail counts as unavailable as long as a recorded system track
        // has delivered nothing.
        EXPECT_EQ(h.capture->unavailableTracks(), c.initiallyUnavailable ? Tracks{"system"} : Tracks{});
        EXPECT_EQ(h.capture->unavailableTailTracks(), recordsSystem ? Tracks{"system"} : Tracks{});

        EXPECT_EQ(gapOf(h.relayed(system, "system", 0)), gapOf(c.expected));
        // The mark belongs to the first frame alone, so the second one must come through without
        // it.
        EXPECT_EQ(gapOf(h.relayed(system, "system", 0.1)), gapOf(std::nullopt));
        EXPECT_EQ(h.capture->unavailableTracks(), Tracks{});
        EXPECT_EQ(h.capture->unavailableTailTracks(), Tracks{});
    }
}

// Each system capture fails to start, so nothing resets the back-off: the wait doubles from 500 ms
// to 16 s and then stays at 30 s. A microphone frame is relayed in each round to show that the
// retries do not hold it up.
TEST(IndependentMeetingCapture, retriesAFailingSystemStartWithGrowingWaitsWhileTheMicrophoneGoesOn) {
    Harness h;
    h.captures.configure = [](std::size_t index, FakeCaptureState& state) {
        if (index > 0) state.startError = failure("No system audio.");
    };
    h.start(request(AudioSource::microphoneAndSystem)).get();

    const std::vector<BootClock::duration> waits{500ms, 1s, 2s, 4s, 8s, 16s, 30s, 30s};
    for (std::size_t i = 0; i < waits.size(); ++i) {
        ASSERT_EQ(h.sleeps.size(), i + 1);
        EXPECT_EQ(h.sleeps[i], waits[i]) << "wait " << i;
        EXPECT_EQ(h.capture->unavailableTracks(), Tracks{"system"});
        EXPECT_EQ(h.capture->unavailableTailTracks(), Tracks{"system"});
        EXPECT_EQ(h.made(i + 1).stops, 1);  // each failed capture is stopped
        EXPECT_EQ(h.relayed(0, "mic", 0.1 * static_cast<double>(i)).track, "mic");

        h.advance(waits[i] - 1ms);
        // In round 0 two captures exist, the microphone's and the failed one. One millisecond
        // before the wait ends there are still two, and at its end a third is made.
        EXPECT_EQ(h.captures.made.size(), i + 2);  // not before its time
        h.advance(1ms);
        ASSERT_EQ(h.captures.made.size(), i + 3);
        // The attempt count stops at 6: rounds 0 to 5 give 1 to 6, and the rounds with 30 s waits
        // stay there.
        EXPECT_EQ(h.capture->systemRetryAttempt(), std::min<int>(static_cast<int>(i) + 1, 6));
    }
    EXPECT_FALSE(h.capture->frames()->isFinished());
}

// Captures 1 and 2 fail and capture 3 starts, so two waits of 500 ms and 1 s come first. The
// attempt count is still 2 after the start that succeeded. Once a frame has come through and the
// stream has ended, the next wait is 500 ms again and not 2 s.
TEST(IndependentMeetingCapture, restartsAnEndedSystemStreamAfterTheShortestWait) {
    Harness h;
    h.captures.configure = [](std::size_t index, FakeCaptureState& state) {
        if (index == 1 || index == 2) state.startError = failure("No system audio.");
    };
    h.start(request(AudioSource::microphoneAndSystem)).get();
    h.advance(500ms);
    h.advance(1s);
    ASSERT_EQ(h.captures.made.size(), 4U);
    EXPECT_EQ(h.capture->systemRetryAttempt(), 2);

    EXPECT_EQ(gapOf(h.relayed(3, "system", 0)), gapOf(GapReason::audioUnavailable));
    EXPECT_EQ(h.capture->unavailableTracks(), Tracks{});
    h.made(3).frames->finish(std::make_exception_ptr(CaptureInterruption::configurationChanged()));
    h.pumpUntil([&] { return h.sleeps.size() == 3; });
    EXPECT_EQ(h.sleeps.back(), 500ms);  // the system audio had come back
    EXPECT_EQ(h.made(3).stops, 1);
    EXPECT_EQ(h.capture->unavailableTracks(), Tracks{"system"});

    h.advance(500ms);
    ASSERT_EQ(h.captures.made.size(), 5U);
    EXPECT_EQ(h.capture->systemRetryAttempt(), 1);
    // The first system frame after the failed starts was marked audioUnavailable. This one follows
    // a stream that had already delivered, so its gap is captureRestarted.
    EXPECT_EQ(gapOf(h.relayed(4, "system", 3)), gapOf(GapReason::captureRestarted));
    EXPECT_EQ(h.capture->unavailableTracks(), Tracks{});
    EXPECT_FALSE(h.capture->frames()->isFinished());
}

// Only one system capture may be starting at a time. A start that exceeds its limit is stopped and
// reported missing, but the back-off begins when that start really ends, so ten minutes pass here
// with neither a sleep nor a new capture.
TEST(IndependentMeetingCapture, waitsForAHangingSystemStartToEndBeforeTryingAgain) {
    Harness h;
    h.captures.configure = [](std::size_t index, FakeCaptureState& state) { state.startHangs = index == 1; };
    h.start(request(AudioSource::microphoneAndSystem)).get();
    h.advance(IndependentMeetingCapture::startLimit - 1ms);
    EXPECT_EQ(h.made(1).stops, 0);
    EXPECT_EQ(h.capture->unavailableTracks(), Tracks{});

    h.advance(1ms);  // given up: stopped, marked missing
    EXPECT_EQ(h.made(1).stops, 1);
    EXPECT_EQ(h.capture->unavailableTracks(), Tracks{"system"});
    h.advance(10min);
    EXPECT_EQ(h.captures.made.size(), 2U);  // nothing new while the start hangs
    EXPECT_TRUE(h.sleeps.empty());

    h.made(1).finishStart();
    h.pump();
    EXPECT_TRUE(h.made(1).startCancelled);
    EXPECT_EQ(h.made(1).stops, 2);  // stopped again: the late start may have succeeded
    ASSERT_EQ(h.sleeps.size(), 1U);
    EXPECT_EQ(h.sleeps[0], 500ms);
    h.advance(500ms);
    ASSERT_EQ(h.captures.made.size(), 3U);
    EXPECT_EQ(h.capture->systemRetryAttempt(), 1);
    // Still the epoch's first system frame.
    EXPECT_EQ(gapOf(h.relayed(2, "system", 20)), gapOf(GapReason::audioUnavailable));
}

// The failed start makes a stop necessary, and the failing stop holds back the next capture. Stops
// come at 0, 0.5 and 1.5 s and fail; the fourth, at 3.5 s, succeeds.
TEST(IndependentMeetingCapture, repeatsAFailingSystemStopUntilItSucceeds) {
    Harness h;
    h.captures.configure = [](std::size_t index, FakeCaptureState& state) {
        if (index == 1) {
            state.startError = failure("No system audio.");
            state.stopError = failure("The stream would not stop.");
        }
    };
    h.start(request(AudioSource::microphoneAndSystem)).get();
    ASSERT_EQ(h.sleeps.size(), 1U);
    h.advance(500ms);
    h.advance(1s);
    EXPECT_EQ(h.made(1).stops, 3);
    EXPECT_EQ(h.captures.made.size(), 2U);  // not retired while it does not stop

    h.made(1).stopError = nullptr;
    h.advance(2s);
    EXPECT_EQ(h.made(1).stops, 4);
    // The first three sleeps lie between the stops. The last one precedes the next start and
    // begins at the shortest wait again.
    EXPECT_EQ(h.sleeps, (std::vector<BootClock::duration>{500ms, 1s, 2s, 500ms}));
    h.advance(500ms);
    EXPECT_EQ(h.captures.made.size(), 3U);
}

// Unlike other system failures, a withdrawn sharing is not retried, whether it comes as a start
// error or ends a running stream. It ends the merged stream, although the microphone's capture has
// not failed.
TEST(IndependentMeetingCapture, endsWhenTheUserWithdrawsTheSharing) {
    for (const bool atStart : {true, false}) {
        SCOPED_TRACE(atStart ? "at the start" : "while reading");
        Harness h;
        const auto withdrawn = std::make_exception_ptr(CaptureInterruption::userStoppedSharing());
        h.captures.configure = [&](std::size_t index, FakeCaptureState& state) {
            if (index == 1 && atStart) state.startError = withdrawn;
        };
        h.start(request(AudioSource::microphoneAndSystem)).get();
        if (!atStart) h.made(1).frames->finish(withdrawn);
        h.pumpUntil([&] { return h.capture->frames()->isFinished(); });

        const auto ended = testsupport::endingAs<CaptureInterruption>(testsupport::endOf(*h.capture->frames()));
        ASSERT_TRUE(ended);
        EXPECT_STREQ(ended->what(), "Screen and system audio sharing was stopped.");
        h.advance(10min);
        EXPECT_EQ(h.captures.made.size(), 2U);
        EXPECT_TRUE(h.sleeps.empty());
    }
}

// Retrying is meant for a system capture beside a microphone. As the sole source, the system
// capture is number 0, and its failure ends the frames just as the microphone's does.
TEST(IndependentMeetingCapture, endsWithTheFirstCapturesFailure) {
    for (const AudioSource source : {AudioSource::microphoneAndSystem, AudioSource::system}) {
        Harness h;
        h.start(request(source)).get();
        h.made(0).frames->finish(failure("The microphone was unplugged."));
        h.pumpUntil([&] { return h.capture->frames()->isFinished(); });
        const auto ended = testsupport::endingAs<AurenError>(testsupport::endOf(*h.capture->frames()));
        ASSERT_TRUE(ended);
        EXPECT_EQ(ended->message(), "The microphone was unplugged.");
    }
}

TEST(IndependentMeetingCapture, throwsTheFirstCapturesStartErrorAndStartsNothingElse) {
    Harness h;
    h.captures.configure = [](std::size_t, FakeCaptureState& state) {
        state.startError = failure("No usable microphone input is available.");
    };
    const auto started = h.start(request(AudioSource::microphoneAndSystem));
    EXPECT_EQ(messageOf([&] { started.get(); }), "No usable microphone input is available.");
    h.advance(10min);
    EXPECT_EQ(h.captures.made.size(), 1U);
}

// The stop does not wait for the hanging start. It stops the fake once, and the start stops it a
// second time when it ends late, then reports cancellation instead of going on to the system
// audio.
TEST(IndependentMeetingCapture, stopsAFirstCaptureThatStartedAfterTheStop) {
    Harness h;
    h.captures.configure = [](std::size_t, FakeCaptureState& state) { state.startHangs = true; };
    const auto started = h.start(request(AudioSource::microphoneAndSystem));
    const auto stopped = h.stop();
    ASSERT_TRUE(stopped.isFinished());
    h.made(0).finishStart();
    h.pump();
    ASSERT_TRUE(started.isFinished());
    EXPECT_THROW(started.get(), CancellationError);
    EXPECT_EQ(h.made(0).stops, 2);
    EXPECT_EQ(h.captures.made.size(), 1U);
}

TEST(IndependentMeetingCapture, givesUpAHangingMicrophoneStopAfterItsLimit) {
    Harness h;
    h.captures.configure = [](std::size_t index, FakeCaptureState& state) { state.stopHangs = index == 0; };
    h.start(request(AudioSource::microphoneAndSystem)).get();
    // A delivered system frame clears the unavailable tail, which is what lets the last check
    // expect an empty set.
    h.relayed(1, "system", 0);
    const auto stopped = h.stop();
    EXPECT_EQ(h.made(1).stops, 1);  // both stops at once
    h.advance(IndependentMeetingCapture::stopLimit - 1ms);
    EXPECT_FALSE(stopped.isFinished());
    EXPECT_FALSE(h.capture->frames()->isFinished());

    h.timer->advance(1ms);
    h.pumpUntil([&] { return stopped.isFinished(); });
    EXPECT_EQ(messageOf([&] { stopped.get(); }), "Audio capture stop timed out.");
    EXPECT_TRUE(h.capture->frames()->isFinished());
    EXPECT_EQ(h.capture->unavailableTailTracks(), Tracks{});
}

// The system capture's stop fails at once, yet the error is held back until the deadline, and it
// is this error that is thrown, not a time-out. The microphone must be stopped and the frames
// finished all the same.
TEST(IndependentMeetingCapture, throwsTheStopErrorAfterFinishingTheFrames) {
    Harness h;
    h.captures.configure = [](std::size_t index, FakeCaptureState& state) {
        if (index == 1) state.stopError = failure("The stream would not stop.");
    };
    h.start(request(AudioSource::microphoneAndSystem)).get();
    h.relayed(1, "system", 0);
    const auto stopped = h.stop();
    // The system stream goes on, as its capture did not stop: its loop is
    // waited for until the common deadline.
    h.advance(IndependentMeetingCapture::stopLimit - 1ms);
    EXPECT_FALSE(stopped.isFinished());
    h.timer->advance(1ms);
    h.pumpUntil([&] { return stopped.isFinished(); });
    EXPECT_EQ(messageOf([&] { stopped.get(); }), "The stream would not stop.");
    EXPECT_EQ(h.made(0).stops, 1);
    EXPECT_TRUE(h.capture->frames()->isFinished());
    h.advance(10min);
    EXPECT_EQ(h.captures.made.size(), 2U);  // no retry after the stop
}

// The expected total is 10: three captures report 3 drops each, the retired one included, and the
// merged stream of capacity 2 refuses the last of three frames.
TEST(IndependentMeetingCapture, countsFramesTheFullStreamRefusedWithThoseOfItsCaptures) {
    Harness h(2);
    h.captures.configure = [](std::size_t index, FakeCaptureState& state) {
        state.dropped = 3;
        if (index == 1) state.startError = failure("No system audio.");
    };
    h.start(request(AudioSource::microphoneAndSystem)).get();
    // The failed system capture was retired with its drops; the next one counts too.
    h.advance(500ms);
    ASSERT_EQ(h.captures.made.size(), 3U);
    for (int i = 0; i < 3; ++i) h.made(0).frames->offer(audioFrame("mic", 0.1 * i, 0.1));
    h.pumpUntil([&] { return h.capture->droppedBuffers() == 1 + 3 * 3; });

    EXPECT_FALSE(nextWithin(*h.capture->frames())->followsDrop);
    EXPECT_FALSE(nextWithin(*h.capture->frames())->followsDrop);
    // The refused frame leaves its mark on the next one accepted. That is possible only after the
    // two reads above have made room, and the frame after it is unmarked again.
    EXPECT_TRUE(h.relayed(0, "mic", 0.3).followsDrop);
    EXPECT_FALSE(h.relayed(0, "mic", 0.4).followsDrop);
}

}  // namespace IndependentMeetingCaptureTests
}  // namespace auren

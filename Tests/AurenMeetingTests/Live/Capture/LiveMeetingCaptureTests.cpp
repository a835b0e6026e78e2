/*
 * Checks the live capture over a fake sound platform: when it adds a screen capture, which start
 * errors it passes on, and how it stops and drops buffers. A probe shared with the injected screen
 * capture records what was called with which values and can make its stop hang. The tests run
 * tasks on a manual executor, so a hanging stop can be observed and then released.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenAudio/Capture/MicrophonePermission.hpp"
#include "AurenAudioTests/AudioTestSupport.hpp"
#include "AurenAudioTests/Capture/FakeCapturePlatform.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/Pending.hpp"
#include "AurenCoreTests/Concurrency/ExecutorPump.hpp"
#include "AurenMeeting/Live/Capture/LiveMeetingCapture.hpp"

namespace auren {
namespace LiveMeetingCaptureTests {

using testsupport::FakeCapturePlatform;
using testsupport::messageOf;

// What the live capture did with its screen capture.
struct ScreenProbe {
    int made = 0;
    std::optional<ScreenCaptureTarget> target;
    std::optional<std::filesystem::path> session;
    std::optional<double> origin;
    bool stopHangs = false;
    int stops = 0;
    bool stopEnded = false;
    // Filled once a hanging stop has begun, so a test has to see stops rise before it resolves
    // this.
    std::optional<Resolver<void>> releaseStop;
};

// Takes the shared pointer by value, so the coroutine keeps the probe alive while it is suspended.
// The call is counted before the wait and its end after it, which lets a test tell a stop that was
// requested from one that has finished.
Task<void> probeStop(std::shared_ptr<ScreenProbe> probe) {
    ++probe->stops;
    if (probe->stopHangs) {
        auto [resolver, pending] = makePending<void>();
        // Stored before the coroutine suspends, as nothing else could resume it afterwards.
        probe->releaseStop = std::move(resolver);
        co_await std::move(pending);
    }
    probe->stopEnded = true;
}

// The count rises when the live capture asks for a screen capture, not when this function is
// called, so made stays 0 if the screen is left out.
LiveMeetingCapture::MakeScreenCapture probedScreen(std::shared_ptr<ScreenProbe> probe) {
    return [probe](std::shared_ptr<Executor>) {
        ++probe->made;
        return LiveMeetingCapture::ScreenCapture{
            [probe](ScreenCaptureTarget target, const std::filesystem::path& session, double origin) {
                probe->target = target;
                probe->session = session;
                probe->origin = origin;
            },
            [probe] { return probeStop(probe); }};
    };
}

// A live capture over a fake sound platform (host clock at 1000 s) and a
// probed screen capture, on a main executor the test pumps.
struct Harness {
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    FakeCapturePlatform fake;
    std::shared_ptr<ScreenProbe> screen = std::make_shared<ScreenProbe>();
    // Declared last because its initialiser uses fake and screen, which have to be built before
    // it.
    std::shared_ptr<LiveMeetingCapture> capture;

    explicit Harness(int capacity = 16)
        : capture(std::make_shared<LiveMeetingCapture>(capacity, fake.platform(), probedScreen(screen))) {}

    // Waits for the end of the task but does not rethrow its error. The caller does that with
    // get(), so tests can also run a start that is expected to fail.
    template <class T>
    LaunchedTask<T> run(Task<T> task) {
        const auto launched = launch(main, std::move(task));
        EXPECT_TRUE(testsupport::pumpUntil(*main, [&] { return launched.isFinished(); }));
        return launched;
    }
};

// With the fake host clock at 1000 s, second 2.5 of the meeting is now, which puts the origin at
// 1000 - 2.5 = 997.5.
CaptureRequest microphoneRequest() {
    CaptureRequest request;
    request.source = AudioSource::microphone;
    request.timelineOffset = 2.5;
    return request;
}

// Both a target and a session folder are needed; with one of them missing, the audio is captured
// alone. The screen must get the same origin as the audio, 997.5, or its times would be shifted
// against the sound.
TEST(LiveMeetingCapture, capturesTheScreenOnTheAudioTimelineOnlyWithATargetAndAFolder) {
    struct Case {
        std::optional<ScreenCaptureTarget> screen;
        std::optional<std::filesystem::path> session;
        bool captured;
    };
    const Case cases[] = {
        {ScreenCaptureTarget::main, "/sessions/one", true},
        {ScreenCaptureTarget::display, "/sessions/one", true},
        {ScreenCaptureTarget::main, std::nullopt, false},
        {std::nullopt, "/sessions/one", false},
    };
    for (const Case& c : cases) {
        Harness h;
        CaptureRequest request = microphoneRequest();
        request.screen = c.screen;
        request.sessionDirectory = c.session;
        h.run(h.capture->start(request)).get();
        EXPECT_EQ(h.capture->hostTimeOrigin(), 997.5);
        EXPECT_EQ(h.capture->hasScreenCapture(), c.captured);
        EXPECT_EQ(h.screen->made, c.captured ? 1 : 0);
        if (c.captured) {
            EXPECT_EQ(h.screen->target, c.screen);
            EXPECT_EQ(h.screen->session, c.session);
            EXPECT_EQ(h.screen->origin, 997.5);
        }
        h.run(h.capture->stop()).get();
        EXPECT_EQ(h.screen->stops, c.captured ? 1 : 0);
        EXPECT_TRUE(h.capture->frames()->isFinished());
    }
}

// Each request names a target and a folder, so a missing screen capture can be put down to the
// failed audio start. The NaN case has a valid offset of 0, which shows that the host time is
// checked separately.
TEST(LiveMeetingCapture, passesTheAudioCapturesStartErrorsOnWithoutCapturingTheScreen) {
    struct Case {
        double timelineOffset;
        std::optional<double> offsetHostTime;
        std::string message;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {-1, std::nullopt, "The capture timeline offset must be a finite, non-negative number."},
        {infinity, std::nullopt, "The capture timeline offset must be a finite, non-negative number."},
        {0, std::nan(""), "The capture timeline offset's host time must be a finite number."},
    };
    for (const Case& c : cases) {
        Harness h;
        CaptureRequest request = microphoneRequest();
        request.timelineOffset = c.timelineOffset;
        request.offsetHostTime = c.offsetHostTime;
        request.screen = ScreenCaptureTarget::main;
        request.sessionDirectory = "/sessions/one";
        const auto started = h.run(h.capture->start(request));
        EXPECT_EQ(messageOf([&] { started.get(); }), c.message);
        EXPECT_EQ(h.screen->made, 0);
    }

    Harness denied;
    denied.fake.state->accessAllowed = false;
    const auto started = denied.run(denied.capture->start(microphoneRequest()));
    EXPECT_EQ(messageOf([&] { started.get(); }), MicrophonePermission::deniedMessage);
}

// The audio error must not cut the screen's stop short. The task stays unfinished while the screen
// hangs and throws the audio error once that stop has ended.
TEST(LiveMeetingCapture, awaitsTheScreenStopAlsoWhenTheAudioStopFails) {
    Harness h;
    h.fake.stream->stopFailure = AurenError::io("The system audio stream would not stop.");
    h.screen->stopHangs = true;
    CaptureRequest request = microphoneRequest();
    // The failure is set on the fake's system audio stream, so the request has to record system
    // audio to run into it.
    request.source = AudioSource::system;
    request.screen = ScreenCaptureTarget::main;
    request.sessionDirectory = "/sessions/one";
    h.run(h.capture->start(request)).get();

    const auto stopped = launch(h.main, h.capture->stop());
    ASSERT_TRUE(testsupport::pumpUntil(*h.main, [&] { return h.screen->stops == 1; }));
    EXPECT_FALSE(stopped.isFinished());
    h.screen->releaseStop->resolve();
    ASSERT_TRUE(testsupport::pumpUntil(*h.main, [&] { return stopped.isFinished(); }));
    EXPECT_TRUE(h.screen->stopEnded);
    EXPECT_EQ(messageOf([&] { stopped.get(); }), "The system audio stream would not stop.");
}

// Nothing reads the frames here, so of five buffers the first two fill the stream and the other
// three are counted as dropped. A full stream must stay open.
TEST(LiveMeetingCapture, dropsAndCountsBuffersItsReaderDidNotTakeInTime) {
    Harness h(2);
    h.run(h.capture->start(microphoneRequest())).get();
    for (int i = 0; i < 5; ++i) {
        // Each buffer holds 4800 samples and lies 0.1 s after the one before, so the host times
        // and sample positions agree at 48000 samples per second and the buffers follow each other
        // without a gap.
        h.fake.engine->deliver(std::vector<float>(4800, 0.25F), 1000 + 0.1 * i, std::int64_t{4800} * i);
    }
    EXPECT_EQ(h.capture->droppedBuffers(), 3);
    EXPECT_EQ(h.capture->frames()->queued(), 2U);
    EXPECT_FALSE(h.capture->frames()->isFinished());
    h.run(h.capture->stop()).get();
}

}  // namespace LiveMeetingCaptureTests
}  // namespace auren

/*
 * Runs the blocking audio start and stop through offloaded work that the caller's coroutine
 * awaits, and drives an optional screen capture around them. Audio always starts first, because
 * the screen capture is given the host-time origin that the audio start establishes. If the audio
 * start throws, no screen capture is made, so a later stop deals with audio alone.
 */
#include "AurenMeeting/Live/Capture/LiveMeetingCapture.hpp"

#include <exception>
#include <stop_token>
#include <utility>

#include "AurenAudio/Screen/MeetingScreenCapture.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"

namespace auren {

LiveMeetingCapture::LiveMeetingCapture(int bufferCapacity, const SystemEnv& env)
    : LiveMeetingCapture(bufferCapacity, AudioCapturePlatform::live(), liveScreen(env)) {}

LiveMeetingCapture::LiveMeetingCapture(int bufferCapacity, AudioCapturePlatform platform,
                                       MakeScreenCapture makeScreen)
    : capture_(std::make_shared<AudioCapture>(bufferCapacity, CaptureOverflow::dropAndCount, true,
                                              std::move(platform))),
      makeScreen_(std::move(makeScreen)) {}

LiveMeetingCapture::MakeScreenCapture LiveMeetingCapture::liveScreen(const SystemEnv& env) {
    // The returned function keeps only a reference to `env`, while both inner callbacks hold the
    // same `screen` handle, so stop acts on the capture that start began.
    return [&env](std::shared_ptr<Executor> main) {
        auto screen = MeetingScreenCapture::live(std::move(main), env);
        return ScreenCapture{
            [screen](ScreenCaptureTarget target, const std::filesystem::path& session, double origin) {
                screen->start(target, session, origin);
            },
            [screen] { return screen->stop(); }};
    };
}

Task<void> LiveMeetingCapture::start(CaptureRequest request) {
    // The audio capture blocks while it connects and starts: a thread of its
    // own does that, and a cancellation of this task reaches it.
    Task<void> starting = offload([capture = capture_, request](std::stop_token cancellation) {
        capture->start(request.source, request.applicationBundleID, request.timelineOffset, request.microphone,
                       request.offsetHostTime, std::move(cancellation));
    });
    co_await std::move(starting);

    if (!request.screen || !request.sessionDirectory) co_return;
    std::shared_ptr<Executor> main = co_await currentExecutor();
    screen_ = makeScreen_(std::move(main));
    // The origin is read only here, after the awaited audio start, since it has no valid value
    // earlier.
    screen_->start(*request.screen, *request.sessionDirectory, capture_->hostTimeOrigin());
}

Task<void> LiveMeetingCapture::stop() {
    std::exception_ptr failure;
    try {
        Task<void> stopping = offload([capture = capture_](std::stop_token) { capture->stop(); });
        co_await std::move(stopping);
    } catch (...) {
        // A coroutine may not await inside a catch handler, so the error is kept until the screen
        // has stopped.
        failure = std::current_exception();
    }
    if (screen_) {
        Task<void> screenStop = screen_->stop();
        co_await std::move(screenStop);
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace auren

/*
 * Runs two captures side by side and feeds their frames into one relay. `start` brings up the
 * first capture, launches `relayFirst` for it and, for both sources, `retrySystem`, a loop that
 * starts, reads, stops and replaces system captures with a growing delay. A start that hangs is
 * handed to `followLateStart`, which later resumes the loop. `stopped_` is shared by all of them
 * and has to be tested again after a suspension, since `stop` can run in between. System stops go
 * through `beginSystemStop`, so that callers join a stop already under way.
 */
#include "AurenMeeting/Live/Capture/IndependentMeetingCapture.hpp"

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <stop_token>
#include <utility>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenCore/Concurrency/TaskTimeouts.hpp"
#include "AurenMeeting/Live/Capture/LiveMeetingCapture.hpp"

namespace auren {

namespace {

// The tasks the capture starts, each owning what it uses.
Task<void> startCapture(std::shared_ptr<MeetingCapture> capture, CaptureRequest request) {
    Task<void> starting = capture->start(std::move(request));
    co_await std::move(starting);
}

Task<void> stopCapture(std::shared_ptr<MeetingCapture> capture) {
    Task<void> stopping = capture->stop();
    co_await std::move(stopping);
}

// Wraps a launched task's handle in a Task, the form the timeout helper takes; the caller keeps
// its own handle to the same work and can still cancel or await it.
Task<void> endOf(LaunchedTask<void> task) { co_await task; }

// Rethrows to learn the type, so `error` must not be null.
bool isUserStoppedSharing(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CaptureInterruption& interruption) {
        return interruption.kind() == CaptureInterruption::Kind::userStoppedSharing;
    } catch (...) {
        return false;
    }
}

// Waits at most `limit` for one stop and keeps the first error of the stops
// waited for together ("Audio capture stop timed out." for one too slow).
Task<void> boundedStop(std::shared_ptr<TaskTimer> timer, Task<void> stop,
                       std::shared_ptr<std::exception_ptr> firstError) {
    const auto outcome = co_await awaitWithTimeout<void>(std::move(timer), IndependentMeetingCapture::stopLimit,
                                                         {.cancellable = false}, std::move(stop));
    std::exception_ptr error = outcome.error();
    if (outcome.isTimedOut()) error = std::make_exception_ptr(AurenError::io("Audio capture stop timed out."));
    // Both waits are launched on the main executor and share this pointer without a lock. The
    // first to end with an error wins, which need not be the microphone's.
    if (error && !*firstError) *firstError = error;
}

// Has a capture's frames passed to the relay on the capture's own thread,
// until `token` is stopped: a relay loop then only waits for their end.
std::unique_ptr<std::stop_callback<std::function<void()>>> forwardToRelay(
    const std::shared_ptr<CapturedAudioStream>& frames, const std::shared_ptr<IndependentCaptureRelay>& relay,
    const std::stop_token& token) {
    frames->forward([relay](CapturedAudio frame) { relay->pass(std::move(frame)); });
    // Registered after the forwarder is set: if the token is already stopped, the callback runs
    // inside this constructor and still removes it. The caller must hold the result while it
    // reads, because destroying it unregisters the callback.
    return std::make_unique<std::stop_callback<std::function<void()>>>(
        token, std::function<void()>([frames] { frames->forward(nullptr); }));
}

}  // namespace

IndependentMeetingCapture::Dependencies IndependentMeetingCapture::Dependencies::live(
    int bufferCapacity, std::shared_ptr<TaskTimer> timer, const SystemEnv& env,
    std::shared_ptr<PulseSourceStandby> standby) {
    // `env` is captured by reference and used again for each new capture, so it must outlive these
    // dependencies. `standby` is shared by the captures made here.
    return Dependencies{
        [bufferCapacity, standby, &env]() -> std::shared_ptr<MeetingCapture> {
            return std::make_shared<LiveMeetingCapture>(bufferCapacity, AudioCapturePlatform::live(standby),
                                                        LiveMeetingCapture::liveScreen(env));
        },
        timer, [timer](BootClock::duration delay) { return sleepFor(timer, delay); }};
}

std::shared_ptr<IndependentMeetingCapture> IndependentMeetingCapture::make(int bufferCapacity,
                                                                           std::shared_ptr<TaskTimer> timer,
                                                                           const SystemEnv& env) {
    return make(bufferCapacity, Dependencies::live(bufferCapacity, std::move(timer), env));
}

std::shared_ptr<IndependentMeetingCapture> IndependentMeetingCapture::make(int bufferCapacity,
                                                                           Dependencies dependencies) {
    return std::make_shared<IndependentMeetingCapture>(Private{}, bufferCapacity, std::move(dependencies));
}

IndependentMeetingCapture::IndependentMeetingCapture(Private, int bufferCapacity, Dependencies dependencies)
    : relay_(std::make_shared<Relay>(bufferCapacity)), dependencies_(std::move(dependencies)) {}

// The exponent is clamped before the shift, so no `k` can overflow it. For k = 6, 500 ms × 64 is
// 32 s, cut to 30 s; for k = -3 the exponent is 0 and the wait 0.5 s.
BootClock::duration IndependentMeetingCapture::backOffDelay(int k) {
    const int exponent = std::min(std::max(k, 0), maximumAttempt);
    return std::min<BootClock::duration>(retryDelay * (std::int64_t{1} << exponent), std::chrono::seconds(30));
}

// Adds up the relay's refusals, the drops of retired system captures and those of the captures
// still held. With 2 refused, 5 retired, 1 from the microphone and 3 from the current system
// capture, the total is 11.
std::int64_t IndependentMeetingCapture::droppedBuffers() const {
    std::int64_t total = relay_->dropped() + retiredDrops_;
    if (microphone_) total += microphone_->droppedBuffers();
    if (system_) total += system_->droppedBuffers();
    return total;
}

Task<void> IndependentMeetingCapture::start(CaptureRequest request) {
    const auto self = shared_from_this();
    if (started_ || stopped_) throw AurenError::invalidInput("Capture is already running or stopped.");
    // Set before the first suspension, so a second call is refused while this one is still
    // starting. It is not reset on failure: an object whose start failed cannot be started again.
    started_ = true;
    const std::shared_ptr<Executor> main = co_await currentExecutor();
    main_ = main;

    // Must come before any frame is relayed, or the first system frame would pass without its
    // boundary being considered.
    if (request.source != AudioSource::microphone) {
        relay_->expectSystem(request.initialSystemUnavailable, request.boundaryReason);
    }
    const CaptureRef capture = dependencies_.makeCapture();
    // Stored before the start is awaited, so that a `stop` arriving meanwhile can reach it. When
    // only system audio is recorded, this field holds that system capture.
    microphone_ = capture;
    CaptureRequest first = request;
    if (request.source == AudioSource::microphoneAndSystem) {
        first.source = AudioSource::microphone;
        first.applicationBundleID.reset();
    }
    Task<void> starting = capture->start(std::move(first));
    co_await std::move(starting);

    const std::stop_token token = co_await currentToken();
    // `stop` may have run during the await, and its stop of the capture may have come before the
    // start finished. The capture is therefore stopped once more here.
    if (stopped_ || token.stop_requested()) {
        try {
            Task<void> stopping = capture->stop();
            co_await std::move(stopping);
        } catch (...) {
            // The start is abandoned; its capture's stop has nobody to report to.
        }
        throw CancellationError();
    }
    hostTimeOrigin_ = capture->hostTimeOrigin();
    // The loop gets only a weak pointer to this object, so it does not keep it alive; the system
    // loop below holds a shared one until it ends.
    microphoneTask_ = launch(main, relayFirst(weak_from_this(), relay_, capture->frames()));

    if (request.source != AudioSource::microphoneAndSystem) co_return;
    // The system frames are stamped on the first capture's timeline, and
    // only the first capture records the screen.
    CaptureRequest system = std::move(request);
    system.source = AudioSource::system;
    // Offset 0 at the first capture's origin gives both captures the same timeline. If the first
    // began at 60 s for host time 1000, its origin is 940; system audio from host time 1005 then
    // sits at 1005 - 940 = 65 s, as it would in the first capture.
    system.timelineOffset = 0;
    system.offsetHostTime = hostTimeOrigin_;
    system.screen.reset();
    system.sessionDirectory.reset();
    systemTask_ = launch(main, retrySystem(self, std::move(system), 0));
}

Task<void> IndependentMeetingCapture::relayFirst(std::weak_ptr<Self> weak, std::shared_ptr<Relay> relay,
                                                 std::shared_ptr<CapturedAudioStream> frames) {
    // Reading blocks, so it runs off the main executor. A stream error is returned as a value to
    // become the end of the merged stream, while a cancellation is rethrown and ends this task
    // without finishing the relay.
    Task<std::exception_ptr> reading = offload([relay, frames](std::stop_token token) -> std::exception_ptr {
        const auto forwarding = forwardToRelay(frames, relay, token);
        try {
            while (auto frame = frames->next(token)) relay->pass(std::move(*frame));
            return nullptr;
        } catch (const CancellationError&) {
            throw;
        } catch (...) {
            return std::current_exception();
        }
    });
    std::exception_ptr end;
    try {
        end = co_await std::move(reading);
    } catch (const CancellationError&) {
        co_return;
    }
    const auto self = weak.lock();
    // After a stop, `stop` itself finishes the relay. If the object is gone, the relay is still
    // finished here, so a reader of the merged frames sees an end.
    if (self && self->stopped_) co_return;
    relay->finish(end);
}

Task<void> IndependentMeetingCapture::retrySystem(std::shared_ptr<Self> self, CaptureRequest request, int attempt) {
    const std::stop_token token = co_await currentToken();
    const std::shared_ptr<Executor> main = co_await currentExecutor();
    const auto& timer = self->dependencies_.timer;
    // True once the capture is stopped or this task cancelled; tested again after awaits, because
    // either can happen during one.
    const auto ended = [&] { return self->stopped_ || token.stop_requested(); };

    while (!ended()) {
        const int n = attempt;
        self->systemRetryAttempt_ = n;
        const CaptureRef capture = self->dependencies_.makeCapture();
        self->system_ = capture;
        // Compared after the attempt to see whether a system frame really got through. A capture
        // that starts but delivers nothing leaves the count unchanged, so the delay keeps growing.
        const std::int64_t recoveriesBefore = self->relay_->recoveries();

        const LaunchedTask<void> start = launch(main, startCapture(capture, request));
        Task<void> startEnd = endOf(start);
        const auto outcome = co_await awaitWithTimeout<void>(timer, startLimit, {}, std::move(startEnd));

        if (!outcome.isFinished()) {
            // The start hangs: give it up, and try again only once it has
            // ended and its capture is surely stopped.
            start.cancel();
            self->relay_->markSystemMissing();
            const LaunchedTask<void> stopping = self->beginSystemStop(capture);
            co_await waitAtMost(timer, stopLimit, stopping);
            // Hands the system side over to a new task, stored in `systemTask_` so that `stop` can
            // cancel it, and ends this loop. No second system capture is made until the late start
            // has ended.
            self->systemTask_ = launch(main, followLateStart(self, start, capture, request, n));
            co_return;
        }
        if (const std::exception_ptr error = outcome.error()) {
            // The user's withdrawal is final: it ends the merged stream, microphone included,
            // instead of leading to a retry.
            if (isUserStoppedSharing(error)) {
                self->relay_->finish(error);
                co_return;
            }
            if (ended()) co_return;
            self->relay_->markSystemMissing();
        } else {
            // The start succeeded just as the capture was ended, so the running system capture
            // still has to be stopped. The settle joins a stop that `stop` has already begun.
            if (ended()) {
                Task<bool> settling = settleSystemStop(self, capture);
                co_await std::move(settling);
                co_return;
            }
            // Tells `stop` not to cancel this task while it reads, so that the last system frames
            // can still arrive before the stream's end.
            self->systemReading_ = true;
            Task<std::optional<CaptureInterruption>> consuming = consumeSystem(capture->frames(), self->relay_);
            const std::optional<CaptureInterruption> interruption = co_await std::move(consuming);
            self->systemReading_ = false;
            if (interruption && interruption->kind() == CaptureInterruption::Kind::userStoppedSharing) {
                self->relay_->finish(std::make_exception_ptr(*interruption));
                co_return;
            }
            if (ended()) co_return;
            // Reached for a normal end of the system stream too: while the recording goes on, any
            // end counts as missing audio and leads to a new attempt.
            self->relay_->markSystemMissing();
        }

        Task<bool> settling = settleSystemStop(self, capture);
        const bool settled = co_await std::move(settling);
        // Without a settled stop no new capture is made, so a replacement never starts while the
        // old one's stop is unconfirmed.
        if (!settled || ended()) co_return;
        self->retire(capture);
        // After an attempt that brought the system audio back, start over
        // with the shortest wait.
        const int m = self->relay_->recoveries() > recoveriesBefore ? 0 : n;
        Task<bool> sleeping = self->dependencies_.sleep(backOffDelay(m));
        if (!co_await std::move(sleeping)) co_return;
        // If attempt 3 brought nothing back, m is 3: the wait is 4 s and attempt 4 follows. If it
        // did, m is 0: the wait is 0.5 s and attempt 1 follows. The number stays at 6 once
        // reached.
        attempt = std::min(m + 1, maximumAttempt);
    }
}

Task<void> IndependentMeetingCapture::followLateStart(std::shared_ptr<Self> self, LaunchedTask<void> start,
                                                      CaptureRef capture, CaptureRequest request, int attempt) {
    const std::stop_token token = co_await currentToken();
    try {
        co_await start;
    } catch (...) {
        // Only its end matters.
    }
    // The first settle waits for the stop begun when the start was given up
    // (repeating it if it failed); the start may have succeeded after that
    // stop, so a second one follows.
    Task<bool> first = settleSystemStop(self, capture);
    co_await std::move(first);
    Task<bool> second = settleSystemStop(self, capture);
    const bool settled = co_await std::move(second);
    if (!settled || self->stopped_ || token.stop_requested()) co_return;
    self->retire(capture);
    Task<bool> sleeping = self->dependencies_.sleep(backOffDelay(attempt));
    if (!co_await std::move(sleeping)) co_return;
    // Awaited inside this task, so `systemTask_` still covers the resumed loop. After a hung
    // attempt 2 the wait is 2 s and the loop goes on with attempt 3.
    Task<void> retrying = retrySystem(self, std::move(request), std::min(attempt + 1, maximumAttempt));
    co_await std::move(retrying);
}

// Repeats the stop until it succeeds, with back-off waits of 0.5 s, 1 s, 2 s and so on. Returns
// true on success, even after `stop`, and false when a stop failed and the capture has ended or
// the sleep was cancelled.
Task<bool> IndependentMeetingCapture::settleSystemStop(std::shared_ptr<Self> self, CaptureRef capture) {
    const std::stop_token token = co_await currentToken();
    for (int k = 0;; k = std::min(k + 1, maximumAttempt)) {
        const LaunchedTask<void> stopping = self->beginSystemStop(capture);
        bool succeeded = true;
        try {
            co_await stopping;
        } catch (...) {
            succeeded = false;
        }
        // Clears the finished stop, or the next round would get the same failed task back. The
        // comparison keeps a newer stop that another waiter may have begun in the meantime.
        if (self->systemStopTask_ == stopping) self->systemStopTask_.reset();
        if (succeeded) co_return true;
        if (self->stopped_ || token.stop_requested()) co_return false;
        Task<bool> sleeping = self->dependencies_.sleep(backOffDelay(k));
        if (!co_await std::move(sleeping)) co_return false;
    }
}

// Keeps at most one system stop in flight: a second caller gets the running task, and `capture` is
// used only when a new one is launched. `main_` must have been set by `start` or `stop`.
LaunchedTask<void> IndependentMeetingCapture::beginSystemStop(const CaptureRef& capture) {
    if (systemStopTask_) return *systemStopTask_;
    const LaunchedTask<void> stopping = launch(main_.lock(), stopCapture(capture));
    systemStopTask_ = stopping;
    return stopping;
}

// Call only after the capture's stop has settled. Its drops move into `retiredDrops_` as the
// reference is released, so `droppedBuffers` counts them once.
void IndependentMeetingCapture::retire(const CaptureRef& capture) {
    retiredDrops_ += capture->droppedBuffers();
    if (system_ == capture) system_.reset();
}

// Only a CaptureInterruption is passed back, since the caller must recognise a withdrawn sharing.
// Other ends give nothing, and the caller treats them as a reason to retry.
Task<std::optional<CaptureInterruption>> IndependentMeetingCapture::consumeSystem(
    std::shared_ptr<CapturedAudioStream> frames, std::shared_ptr<Relay> relay) {
    Task<std::optional<CaptureInterruption>> reading =
        offload([frames, relay](std::stop_token token) -> std::optional<CaptureInterruption> {
            const auto forwarding = forwardToRelay(frames, relay, token);
            try {
                while (auto frame = frames->next(token)) {
                    if (token.stop_requested()) return std::nullopt;
                    relay->pass(std::move(*frame));
                }
                return std::nullopt;
            } catch (const CaptureInterruption& interruption) {
                return interruption;
            } catch (...) {
                // A cancelled read, or any other end of the stream.
                return std::nullopt;
            }
        });
    co_return co_await std::move(reading);
}

Task<void> IndependentMeetingCapture::stop() {
    const auto self = shared_from_this();
    if (stopped_) co_return;
    // Set before the first suspension, so the loops see it at their next check and a second `stop`
    // returns at once.
    stopped_ = true;
    const std::shared_ptr<Executor> main = co_await currentExecutor();
    if (main_.expired()) main_ = main;
    const auto& timer = dependencies_.timer;
    // One deadline covers the stops and the waits for the relay loops. If the stops take 3 s, the
    // loops share the remaining 2 s; past the deadline, `remaining` gives 0 rather than a negative
    // wait.
    const auto deadline = timer->now() + stopLimit;

    // A start wait or a back-off sleep ends at once; a reading system loop
    // ends with its capture's stop.
    if (!systemReading_ && systemTask_) systemTask_->cancel();
    std::optional<LaunchedTask<void>> systemStop;
    if (system_) systemStop = beginSystemStop(system_);

    const auto firstError = std::make_shared<std::exception_ptr>();
    std::vector<LaunchedTask<void>> stops;
    // The two stops are launched before either is awaited, so their limits run side by side
    // instead of adding up.
    if (microphone_) stops.push_back(launch(main, boundedStop(timer, stopCapture(microphone_), firstError)));
    if (systemStop) stops.push_back(launch(main, boundedStop(timer, endOf(*systemStop), firstError)));
    for (const auto& stopping : stops) co_await stopping;

    const auto remaining = [&] { return std::max<BootClock::duration>(deadline - timer->now(), {}); };
    // The loops are given time to pass on the last frames before the relay is finished, because
    // frames passed after that are discarded.
    if (microphoneTask_) co_await waitAtMost(timer, remaining(), *microphoneTask_);
    if (systemReading_ && systemTask_) co_await waitAtMost(timer, remaining(), *systemTask_);

    relay_->finish();
    // Cancelled only after the relay is finished; this releases a loop that outlasted its wait.
    if (microphoneTask_) microphoneTask_->cancel();
    if (systemTask_) systemTask_->cancel();
    if (*firstError) std::rethrow_exception(*firstError);
}

}  // namespace auren

/*
 * Runs one capture after another on the recording's shared state. startCapture plans the devices,
 * prepares the live tracks, places the new epoch on the timeline and starts its capture under a
 * time limit; the result goes back as an input for the state machine. stopCurrentCapture ends the
 * capture, waits for the consumer thread and notes the missing tails, and stopCapture then closes
 * the chunks and marks the gap in the live tracks. The flag `captureStopped` links the two sides:
 * a capture abandoned or already stopped is not stopped again by a later call.
 */
#include "AurenMeeting/Live/Recording/RecorderCaptureEpochs.hpp"

#include <stop_token>
#include <utility>

#include "AurenAudio/Capture/BuiltInMicrophone.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/NumberText.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenCore/Concurrency/TaskTimeouts.hpp"
#include "AurenCore/Session/ArchiveStatus.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenMeeting/Live/Recording/EpochFrameConsumer.hpp"
#include "AurenMeeting/Live/Recording/EpochPlanning.hpp"
#include "AurenMeeting/Live/Recording/Recorder.hpp"
#include "AurenMeeting/Live/Recording/RecorderShared.hpp"

namespace auren {

using namespace std::string_literals;
using Details = std::map<std::string, std::string>;

namespace {

// A limit cut to the time left before `deadline`, never below zero.
BootClock::duration capped(BootClock::duration limit, std::optional<BootClock::time_point> deadline,
                           BootClock::time_point now) {
    if (!deadline) return limit;
    const auto left = *deadline - now;
    // A deadline already passed gives a limit of zero, not a negative wait: 2 s past it, `left` is
    // -2 s and the result 0.
    if (left < BootClock::duration::zero()) return BootClock::duration::zero();
    // With a limit of 5 s and 3 s left the result is 3 s; with 8 s left it stays 5 s.
    return std::min(limit, left);
}

// Prepares the tracks side by side, so that a slow one does not use up the time of the others, and
// returns once every preparation has ended.
Task<void> prepareAll(std::vector<std::shared_ptr<LiveTrack>> tracks, int epoch, double epochStart) {
    std::vector<LaunchedTask<void>> running;
    const auto executor = co_await currentExecutor();
    for (const auto& track : tracks) {
        running.push_back(launch(executor, offload([track, epoch, epochStart](std::stop_token token) {
                                     track->prepareSession(epoch, epochStart, token);
                                 })));
    }
    const auto token = co_await currentToken();
    // Stopping this task does not by itself reach the launched ones, so the callback passes the
    // stop on. It is registered after the loop because it copies `running`, which has to be
    // complete by then.
    std::stop_callback onStop(token, [running] {
        for (const auto& task : running) task.cancel();
    });
    for (const auto& task : running) {
        try {
            co_await task;
        } catch (...) {
            // A preparation throws only its cancellation, when the wait gave
            // up on it; the start goes on without it.
        }
    }
}

// Moves the blocking wait off the executor. Giving up this wait is not the same as stopping the
// thread: stopCurrentCapture calls cancel on the handle for that.
Task<void> waitForThread(TaskHandle<void> handle) {
    Task<void> waiting = offload([handle](std::stop_token token) { handle.wait(token); });
    co_await std::move(waiting);
}

}  // namespace

// Keeps both references, so the recorder and its shared state have to outlive this object and its
// running tasks.
RecorderCaptureEpochs::RecorderCaptureEpochs(Recorder& recorder, RecorderShared& shared)
    : recorder_(recorder), shared_(shared) {}

// Without a power service the lid counts as open.
bool RecorderCaptureEpochs::lidIsOpen() const { return !shared_.dependencies.power || shared_.dependencies.power->isLidOpen(); }

std::optional<EpochPlan> RecorderCaptureEpochs::planNow(bool lidOpen) {
    return EpochPlanning::make(shared_.options, shared_.dependencies.findInputDevices(), lidOpen);
}

Task<std::optional<RecorderInput>> RecorderCaptureEpochs::startCapture(int epoch) {
    // A cancelled recording gets no input at all, so the machine cannot answer with another
    // restart.
    if (shared_.cancelled || (co_await currentToken()).stop_requested()) co_return std::nullopt;
    // One lookup serves both the plan and the error message below, so the two cannot disagree
    // about the devices.
    const InputDevices devices = shared_.dependencies.findInputDevices();
    const auto next = EpochPlanning::make(shared_.options, devices, lidIsOpen());
    if (!next) {
        Recorder::log().error("Session %{public}s: no microphone for epoch %{public}ld", {shared_.archive->id(), std::to_string(epoch)});
        // With no plan possible, the text depends on the cause: the built-in microphone was
        // chosen, or a system default exists, and it counts as switched off; otherwise no
        // microphone is connected.
        const std::string message = shared_.options.microphone == MicrophoneSelection::builtIn || devices.systemDefault
                                        ? RecorderMachine::builtInMicrophoneOff
                                        : EpochPlan::noMicrophoneConnected;
        co_return startFailedInput(epoch, message);
    }
    const double epochStart = shared_.clock->now();
    if (!shared_.live.empty()) {
        std::vector<std::shared_ptr<LiveTrack>> tracks;
        for (const auto& [name, track] : shared_.live) tracks.push_back(track);
        // The outcome is ignored on purpose: live tracks that are not ready in time do not keep
        // the capture from starting.
        co_await awaitWithTimeout<void>(shared_.dependencies.timer, shared_.dependencies.tuning.restartLimit, {}, prepareAll(std::move(tracks), epoch, epochStart));
    }
    // Built only after the preparation, which may have taken up to the restart limit, so that the
    // timeline offset uses the current clock.
    const CaptureRequest request = restartRequest(*next);
    shared_.capture = shared_.dependencies.makeCapture();
    // The epoch, the flag and the monitor are set before the start is awaited. A stop that comes
    // in while the start is suspended then finds this capture and its epoch number.
    epoch_ = epoch;
    shared_.captureStopped = false;
    shared_.lastCaptureDrops = 0;
    shared_.monitor->begin(epoch);
    auto capture = shared_.capture;
    const auto outcome = co_await startWithinLimit(capture, request);
    if (outcome.isFinished() && !outcome.error()) {
        co_return co_await captureRestarted(capture, epoch, request.timelineOffset, *next);
    }
    if (outcome.isFinished()) co_return co_await restartFailed(capture, epoch, outcome.error());
    // The start did not finish: a requested stop means cancellation and gives no input, anything
    // else was the time limit and is reported as a failed start.
    if ((co_await currentToken()).stop_requested()) {
        shared_.cancelled = true;
        co_return std::nullopt;
    }
    Recorder::log().error("Session %{public}s: epoch %{public}ld did not start within %{public}s s; abandoned",
                {shared_.archive->id(), std::to_string(epoch), NumberText::seconds(shared_.dependencies.tuning.restartLimit)});
    co_return startFailedInput(epoch, notStartedMessage());
}

CaptureRequest RecorderCaptureEpochs::restartRequest(const EpochPlan& next) const {
    std::optional<double> after;
    if (const auto received = shared_.monitor->lastFrameEnd()) after = *received;
    // The later of received and written audio counts, as either can be ahead. A written end of 0
    // means nothing was written and is left out.
    if (const double written = shared_.writer->lastFrameEnd(); written > 0) after = std::max(after.value_or(written), written);
    CaptureRequest request;
    request.offsetHostTime = shared_.dependencies.hostTime ? shared_.dependencies.hostTime() : 0;
    // Keeps epochs from overlapping: with audio up to 12.50 s and the clock at 12.40 s the new
    // epoch begins at 12.51 s; with the clock at 15 s it begins at 15 s. Without earlier audio the
    // clock decides, with 0 as the lower bound.
    request.timelineOffset = std::max(after ? *after + 0.01 : 0.0, shared_.clock->now());
    request.source = next.source;
    request.applicationBundleID = shared_.options.applicationBundleID;
    request.microphone = shared_.options.microphone;
    request.screen = shared_.options.screen;
    if (shared_.options.screen) request.sessionDirectory = shared_.archive->directory();
    const bool systemWasUnavailable =
        shared_.systemAudioUnavailable() ||
        shared_.statusKeeper.shownWarnings().contains(RecorderWarningPolicy::systemAudioUnavailable);
    // Carries a known loss of system audio into the new epoch. A microphone-only plan never sets
    // it, since it asks for no system audio.
    request.initialSystemUnavailable = next.source != AudioSource::microphone && systemWasUnavailable;
    request.boundaryReason = lastGapReason_.value_or(GapReason::captureRestarted);
    return request;
}

// The start runs as a launched task of its own, so that giving up the wait leaves it alive to be
// cleaned up later.
Task<TimedOutcome<void>> RecorderCaptureEpochs::startWithinLimit(std::shared_ptr<MeetingCapture> capture, CaptureRequest request) {
    const auto starting = launch(shared_.executor, startCaptureTask(capture, std::move(request)));
    auto outcome = co_await awaitWithTimeout<void>(shared_.dependencies.timer, shared_.dependencies.tuning.restartLimit, {}, joinTask(starting));
    if (!outcome.isFinished()) {
        // Abandoned: cleaned up in the background once its start returns.
        starting.cancel();
        // Marks the capture as stopped before the background stop is launched, so that
        // stopCurrentCapture returns early and does not stop it a second time.
        shared_.captureStopped = true;
        launch(shared_.executor, stopWhenStarted(capture, starting));
    }
    co_return outcome;
}

std::string RecorderCaptureEpochs::notStartedMessage() const {
    return "Audio capture did not start within " + NumberText::seconds(shared_.dependencies.tuning.restartLimit) + " s.";
}

// Starts without a microphone, starts that are too late and starts that throw all reach the
// machine in this one form.
RecorderInput RecorderCaptureEpochs::startFailedInput(int epoch, std::string message) const {
    return RecorderInput(RecorderInput::CaptureEnded{epoch, CaptureEnd::startFailed(std::move(message)), shared_.clock->now()});
}

Task<std::optional<RecorderInput>> RecorderCaptureEpochs::captureRestarted(std::shared_ptr<MeetingCapture> capture, int epoch,
                                                              double timelineOffset, EpochPlan next) {
    // Taken before the journal is written, so that time spent on those writes does not shift the
    // start reported to the machine.
    const double at = shared_.clock->now();
    {
        Details journaled{{"hostTimeOrigin"s, NumberText::describe(capture->hostTimeOrigin())}, {"epoch"s, std::to_string(epoch)}, {"timelineOffset"s, NumberText::describe(timelineOffset)}};
        co_await shared_.statusKeeper.recordEvent(MeetingEventKind::captureStarted, std::move(journaled));
    }
    {
        Details journaled{{"epoch"s, std::to_string(epoch)}, {"at"s, NumberText::describe(shared_.clock->now())}, {"reason"s, lastGapReason_ ? lastGapReason_->rawValue : std::string("captureRestarted"s)}, {"timelineOffset"s, NumberText::describe(timelineOffset)}};
        co_await shared_.statusKeeper.recordEvent(MeetingEventKind::captureRestarted, std::move(journaled));
    }
    startConsumer(capture, epoch);
    shared_.power.holdDisplay(true);
    // Compares with the plan of the previous epoch, so it has to come before `shared_.plan` is
    // replaced. The status is touched only when the name differs.
    if (next.microphoneName != shared_.plan.microphoneName) {
        const auto name = next.microphoneName;
        auto change = [name](RecorderStatus& status) { status.microphoneName = name; };
        co_await shared_.statusKeeper.updateStatus(change);
    }
    shared_.plan = std::move(next);
    // `next` has been moved from by now; the values are read from the shared plan.
    co_return RecorderInput(RecorderInput::CaptureStarted{epoch, shared_.plan.tracks, at, shared_.plan.microphoneOffWithLidClosed});
}

Task<std::optional<RecorderInput>> RecorderCaptureEpochs::restartFailed(std::shared_ptr<MeetingCapture> capture, int epoch,
                                                           std::exception_ptr error) {
    if (isCancellation(error) || (co_await currentToken()).stop_requested()) {
        shared_.captureStopped = true;
        // This task may already be asked to stop, so the wait is made non-cancellable; otherwise
        // it could end before the capture has stopped.
        co_await awaitWithTimeout<void>(shared_.dependencies.timer, shared_.dependencies.timeouts.captureStop, {.cancellable = false}, stopTask(capture));
        shared_.cancelled = true;
        Recorder::log().notice("Session %{public}s: epoch %{public}ld start was cancelled", {shared_.archive->id(), std::to_string(epoch)});
        co_return std::nullopt;
    }
    Recorder::log().error("Session %{public}s: epoch %{public}ld failed to start", {shared_.archive->id(), std::to_string(epoch)});
    std::string message = errorDescription(error);
    // Turns the microphone's own text into the machine's, the same one startCapture uses when no
    // plan can be made.
    if (message == BuiltInMicrophone::unavailableMessage) message = RecorderMachine::builtInMicrophoneOff;
    co_return startFailedInput(epoch, std::move(message));
}

// Returns an error only for a stop that failed unexpectedly. Cancellation sets
// `shared_.cancelled`, a timeout is journaled, and both return null.
Task<std::exception_ptr> RecorderCaptureEpochs::stopCurrentCapture(std::optional<BootClock::time_point> deadline) {
    // Comes before the early return, so the display is let go even when there is no capture to
    // stop.
    shared_.power.holdDisplay(false);
    if (!shared_.capture || shared_.captureStopped) co_return nullptr;
    const auto timer = shared_.dependencies.timer;
    const auto stopLimit = shared_.dependencies.timeouts.captureStop;
    const double stoppedAt = shared_.clock->now();
    // Set before the first suspension, so that a second call during the wait returns at once.
    shared_.captureStopped = true;
    const bool streamEnded = shared_.monitor->requestStop(epoch_);
    auto capture = shared_.capture;
    const auto outcome = co_await awaitWithTimeout<void>(timer, capped(stopLimit, deadline, timer->now()), {.cancellable = false}, stopTask(capture));
    std::exception_ptr result;
    if (outcome.isFinished()) {
        const auto error = outcome.error();
        if (!error) {
        } else if (isCancellation(error) || (co_await currentToken()).stop_requested()) {
            shared_.cancelled = true;
        } else if (streamEnded) {
            // Once the stream had ended by itself, an error from stopping it is expected: it is
            // logged but not returned.
            Recorder::log().notice("Session %{public}s: stopping capture after its stream ended: %{public}s",
                         {shared_.archive->id(), errorDescription(error)});
        } else {
            Recorder::log().error("Session %{public}s: capture stop failed: %{public}s", {shared_.archive->id(), errorDescription(error)});
            // Kept, not returned here, because the consumer and the tails below still have to be
            // dealt with.
            result = error;
        }
    } else if ((co_await currentToken()).stop_requested() && outcome.isCancelled()) {
        shared_.cancelled = true;
    } else {
        Recorder::log().error("Session %{public}s: capture did not stop within %{public}s s; abandoned",
                    {shared_.archive->id(), NumberText::seconds(stopLimit)});
        {
            Details journaled{{"epoch"s, std::to_string(epoch_)}, {"error"s, "Capture did not stop within "s + NumberText::seconds(stopLimit) + " s"s}};
            co_await shared_.statusKeeper.recordEvent(MeetingEventKind::captureFailed, std::move(journaled));
        }
    }
    if (shared_.consumer) {
        // Takes the handle out of the shared state first, so no later call waits for the same
        // consumer.
        const TaskHandle<void> consumer = *std::exchange(shared_.consumer, std::nullopt);
        // After a finished stop the consumer may use up the remaining frames. If the stop did not
        // finish, the stream may not end, so the thread is cancelled up front.
        if (!outcome.isFinished()) consumer.cancel();
        // Each wait shares the one deadline. With a stop limit of 5 s and 3 s left, a stop that
        // takes 2 s leaves 1 s here; if that is used up too, the last wait below gets 0 s.
        const auto waited = co_await awaitWithTimeout<void>(timer, capped(stopLimit, deadline, timer->now()), {.cancellable = false}, waitForThread(consumer));
        if (!waited.isFinished()) {
            consumer.cancel();
            co_await awaitWithTimeout<void>(timer, capped(std::chrono::seconds(1), deadline, timer->now()),
                                            {.cancellable = false}, waitForThread(consumer));
        }
    }
    // Comes after the waits for the consumer but is dated `stoppedAt`, the moment before the stop
    // was asked for, so the waiting does not count as lost audio.
    shared_.pump->noteUnavailableTails(capture->unavailableTailTracks(), stoppedAt);
    co_return result;
}

Task<std::exception_ptr> RecorderCaptureEpochs::stopLastCapture() {
    std::exception_ptr result = co_await stopCurrentCapture(std::nullopt);
    // Also runs when the stop returned an error; that error is handed on afterwards.
    if (const auto release = shared_.dependencies.releaseCaptureStandby) {
        Task<void> releasing = offload([release](std::stop_token) { release(); });
        co_await std::move(releasing);
    }
    co_return result;
}

Task<void> RecorderCaptureEpochs::stopCapture(GapReason reason) {
    // Remembered for the next start, which uses it as the boundary reason and in its journal
    // entry.
    lastGapReason_ = reason;
    const auto timer = shared_.dependencies.timer;
    const auto stopLimit = shared_.dependencies.timeouts.captureStop;
    std::optional<BootClock::time_point> deadline;
    if (reason == GapReason::sleep) {
        const auto& sleepDeadline = shared_.power.lastSleepDeadline();
        // Only sleep sets a deadline, because the system waits just so long. If none is known, one
        // is made from the stop limit plus the margin; for other gaps each wait gets its full
        // limit.
        deadline = sleepDeadline ? *sleepDeadline : timer->now() + stopLimit + shared_.dependencies.tuning.sleepMargin;
    }
    co_await stopCurrentCapture(deadline);
    auto pump = shared_.pump;
    // Closing can wait on the disk, so it runs off the executor. The lambda holds the pump itself,
    // which stays alive even when the wait below gives up first.
    Task<void> closing = offload([pump, reason](std::stop_token) { pump->closeAll(reason); });
    const auto outcome = co_await awaitWithTimeout<void>(timer, capped(stopLimit, deadline, timer->now()), {}, std::move(closing));
    if (outcome.isTimedOut()) Recorder::log().notice("Session %{public}s: chunks close after the disk catches up", {shared_.archive->id()});
    // Follows the consumer's end, so the boundary comes after the frames it delivered.
    for (auto& [name, track] : shared_.live) track->pushBoundary();
}

void RecorderCaptureEpochs::startConsumer(std::shared_ptr<MeetingCapture> capture, int epoch) {
    // The thread's function shares ownership of the consumer, which therefore lives as long as it
    // runs, even after the handle is taken out of the shared state.
    auto consumer = std::make_shared<EpochFrameConsumer>(
        EpochFrameConsumer::Request{capture->frames(), shared_.pump, shared_.live, shared_.monitor, epoch, shared_.clock});
    shared_.consumer = startTask(shared_.dependencies.services.workers,
                                    [consumer](std::stop_token token) { consumer->run(token); });
}

Task<void> RecorderCaptureEpochs::startCaptureTask(std::shared_ptr<MeetingCapture> capture, CaptureRequest request) {
    co_await capture->start(std::move(request));
}

// Waits for the start first, so that start and stop do not run on the same capture at once.
Task<void> RecorderCaptureEpochs::stopWhenStarted(std::shared_ptr<MeetingCapture> capture, std::optional<LaunchedTask<void>> start) {
    if (start) {
        try {
            co_await *start;
        } catch (...) {
            // Whatever its result, the capture is stopped recorder_.now.
        }
    }
    try {
        co_await capture->stop();
    } catch (...) {
        // An abandoned capture's stop has nobody to report to.
    }
}

// Takes the pointer by value: the coroutine keeps the capture alive even if the shared state moves
// on to another one.
Task<void> RecorderCaptureEpochs::stopTask(std::shared_ptr<MeetingCapture> capture) { co_await capture->stop(); }

// Gives awaitWithTimeout a task to give up on, apart from the launched one, which startWithinLimit
// cancels itself.
Task<void> RecorderCaptureEpochs::joinTask(LaunchedTask<void> task) { co_await task; }

}  // namespace auren

/*
 * Carries out the capture side of a recording: it starts a new epoch, stops the running one, and
 * winds the session down after a failed start or a cancellation. A start plans the source, readies
 * the live tracks, builds a capture and waits for it within a limit; the outcome goes back as an
 * input for the state machine. A stop ends the capture, then waits for the consumer that reads its
 * frames, and only then are the pump's chunks closed. captureStopped_ keeps a capture from being
 * stopped twice, and cancelled_ tells the recorder's loop to end.
 */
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
#include "AurenMeeting/Recording/EpochFrameConsumer.hpp"
#include "AurenMeeting/Recording/EpochPlanning.hpp"
#include "AurenMeeting/Recording/Recorder.hpp"

namespace auren {

using namespace std::string_literals;
using Details = std::map<std::string, std::string>;

namespace {

// A limit cut to the time left before `deadline`, never below zero.
BootClock::duration capped(BootClock::duration limit, std::optional<BootClock::time_point> deadline,
                           BootClock::time_point now) {
    // With a limit of 5 s and a deadline 2 s away the result is 2 s; with a deadline already past
    // it is zero, and without one the full 5 s.
    if (!deadline) return limit;
    const auto left = *deadline - now;
    if (left < BootClock::duration::zero()) return BootClock::duration::zero();
    return std::min(limit, left);
}

// Launches the preparation of each track before awaiting the first, so that they can overlap and
// share the caller's single time limit.
Task<void> prepareAll(std::vector<std::shared_ptr<LiveTrack>> tracks, int epoch, double epochStart) {
    std::vector<LaunchedTask<void>> running;
    const auto executor = co_await currentExecutor();
    for (const auto& track : tracks) {
        running.push_back(launch(executor, offload([track, epoch, epochStart](std::stop_token token) {
                                     track->prepareSession(epoch, epochStart, token);
                                 })));
    }
    const auto token = co_await currentToken();
    // Passes a stop of this task on to the launched ones. The registration is a local object, so
    // it lasts until the last preparation has been awaited.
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

// The blocking wait runs as an offloaded job with its stop token passed in, so that callers can
// put a time limit around it.
Task<void> waitForThread(TaskHandle<void> handle) {
    Task<void> waiting = offload([handle](std::stop_token token) { handle.wait(token); });
    co_await std::move(waiting);
}

}  // namespace

// Without a power source the lid counts as open.
bool Recorder::lidIsOpen() const { return !dependencies_.power || dependencies_.power->isLidOpen(); }

std::optional<EpochPlan> Recorder::planNow(bool lidOpen) {
    return EpochPlanning::make(options_, dependencies_.findInputDevices(), lidOpen);
}

// Returns CaptureStarted or CaptureEnded for the new epoch, which apply queues for the machine.
// Nothing comes back when the recording was cancelled; cancelled_ or the task's stop token then
// ends the loop.
Task<std::optional<RecorderInput>> Recorder::startCapture(int epoch) {
    if (cancelled_ || (co_await currentToken()).stop_requested()) co_return std::nullopt;
    const InputDevices devices = dependencies_.findInputDevices();
    const auto next = EpochPlanning::make(options_, devices, lidIsOpen());
    if (!next) {
        log().error("Session %{public}s: no microphone for epoch %{public}ld", {archive_->id(), std::to_string(epoch)});
        // An explicit choice of the built-in microphone, or a default input that still gave no
        // plan, is reported as the built-in microphone being off. Otherwise the text says that
        // none is connected.
        const std::string message = options_.microphone == MicrophoneSelection::builtIn || devices.systemDefault
                                        ? RecorderMachine::builtInMicrophoneOff
                                        : EpochPlan::noMicrophoneConnected;
        co_return startFailedInput(epoch, message);
    }
    const double epochStart = clock_->now();
    // The result is ignored on purpose: live tracks that are not ready within the limit do not
    // keep the capture from starting.
    if (!live_.empty()) {
        std::vector<std::shared_ptr<LiveTrack>> tracks;
        for (const auto& [name, track] : live_) tracks.push_back(track);
        co_await awaitWithTimeout<void>(dependencies_.timer, dependencies_.tuning.restartLimit, true, nullptr, nullptr,
                                        prepareAll(std::move(tracks), epoch, epochStart));
    }
    const CaptureRequest request = restartRequest(*next);
    // The capture, its epoch and the monitor are set up before the start is awaited, so that the
    // monitor already knows the epoch when events of the new capture arrive.
    capture_ = dependencies_.makeCapture();
    captureEpoch_ = epoch;
    captureStopped_ = false;
    lastCaptureDrops_ = 0;
    monitor_->begin(epoch);
    auto capture = capture_;
    const auto outcome = co_await startWithinLimit(capture, request);
    if (outcome.isFinished() && !outcome.error()) {
        co_return co_await captureRestarted(capture, epoch, request.timelineOffset, *next);
    }
    if (outcome.isFinished()) co_return co_await restartFailed(capture, epoch, outcome.error());
    // The start did not finish. If this task was asked to stop, that counts as a cancellation;
    // otherwise the limit ran out and the machine is told of a failed start.
    if ((co_await currentToken()).stop_requested()) {
        cancelled_ = true;
        co_return std::nullopt;
    }
    log().error("Session %{public}s: epoch %{public}ld did not start within %{public}s s; abandoned",
                {archive_->id(), std::to_string(epoch), NumberText::seconds(dependencies_.tuning.restartLimit)});
    co_return startFailedInput(epoch, notStartedMessage());
}

CaptureRequest Recorder::restartRequest(const EpochPlan& next) const {
    // The end of the audio so far is the later of the last frame received and the last one
    // written; it stays empty when neither exists.
    std::optional<double> after;
    if (const auto received = monitor_->lastFrameEnd()) after = *received;
    if (const double written = writer_->lastFrameEnd(); written > 0) after = std::max(after.value_or(written), written);
    CaptureRequest request;
    request.offsetHostTime = dependencies_.hostTime ? dependencies_.hostTime() : 0;
    // The new epoch begins 10 ms after the audio so far and never before the session clock. Frames
    // ending at 12.50 s with the clock at 12.30 s give 12.51 s; with the clock at 15 s the offset
    // is 15 s.
    request.timelineOffset = std::max(after ? *after + 0.01 : 0.0, clock_->now());
    request.source = next.source;
    request.applicationBundleID = options_.applicationBundleID;
    request.microphone = options_.microphone;
    request.screen = options_.screen;
    if (options_.screen) request.sessionDirectory = archive_->directory();
    // Carries the knowledge that system audio was unavailable over to the new capture, whether it
    // comes from the present state or from a warning still shown. A microphone-only source does
    // not need it.
    const bool systemWasUnavailable =
        systemAudioUnavailable() ||
        statusKeeper_.shownWarnings().contains(RecorderWarningPolicy::systemAudioUnavailable);
    request.initialSystemUnavailable = next.source != AudioSource::microphone && systemWasUnavailable;
    request.boundaryReason = lastGapReason_.value_or(GapReason::captureRestarted);
    return request;
}

// The start runs as a task of its own and only the joining of it is timed, so running out of time
// gives up the wait while the task can still be followed and cleaned up.
Task<TimedOutcome<void>> Recorder::startWithinLimit(std::shared_ptr<MeetingCapture> capture, CaptureRequest request) {
    const auto starting = launch(executor_, startCaptureTask(capture, std::move(request)));
    auto outcome = co_await awaitWithTimeout<void>(dependencies_.timer, dependencies_.tuning.restartLimit, true,
                                                   nullptr, nullptr, joinTask(starting));
    if (!outcome.isFinished()) {
        // Abandoned: cleaned up in the background once its start returns.
        starting.cancel();
        // From here the background task owns the stop; the flag makes stopCurrentCapture return
        // early instead of stopping this capture as well.
        captureStopped_ = true;
        launch(executor_, stopWhenStarted(capture, starting));
    }
    co_return outcome;
}

std::string Recorder::notStartedMessage() const {
    return "Audio capture did not start within " + NumberText::seconds(dependencies_.tuning.restartLimit) + " s.";
}

RecorderInput Recorder::startFailedInput(int epoch, std::string message) const {
    return RecorderInput(RecorderInput::CaptureEnded{epoch, CaptureEnd::startFailed(std::move(message)), clock_->now()});
}

Task<std::optional<RecorderInput>> Recorder::captureRestarted(std::shared_ptr<MeetingCapture> capture, int epoch,
                                                              double timelineOffset, EpochPlan next) {
    // Read before the journal writes, so that the time they take does not shift the start reported
    // to the machine.
    const double at = clock_->now();
    {
        Details journaled{{"hostTimeOrigin"s, NumberText::describe(capture->hostTimeOrigin())}, {"epoch"s, std::to_string(epoch)}, {"timelineOffset"s, NumberText::describe(timelineOffset)}};
        co_await statusKeeper_.recordEvent(MeetingEventKind::captureStarted, std::move(journaled));
    }
    {
        Details journaled{{"epoch"s, std::to_string(epoch)}, {"at"s, NumberText::describe(clock_->now())}, {"reason"s, lastGapReason_ ? lastGapReason_->rawValue : std::string("captureRestarted"s)}, {"timelineOffset"s, NumberText::describe(timelineOffset)}};
        co_await statusKeeper_.recordEvent(MeetingEventKind::captureRestarted, std::move(journaled));
    }
    // Frames of this epoch are consumed only from here on, after both journal events have been
    // recorded.
    startConsumer(capture, epoch);
    power_.holdDisplay(true);
    // plan_ still describes the previous epoch here, so the comparison has to come before it is
    // replaced. Afterwards next has been moved from, which is why the result reads plan_.
    if (next.microphoneName != plan_.microphoneName) {
        const auto name = next.microphoneName;
        auto change = [name](RecorderStatus& status) { status.microphoneName = name; };
        co_await statusKeeper_.updateStatus(change);
    }
    plan_ = std::move(next);
    co_return RecorderInput(RecorderInput::CaptureStarted{epoch, plan_.tracks, at, plan_.microphoneOffWithLidClosed});
}

Task<std::optional<RecorderInput>> Recorder::restartFailed(std::shared_ptr<MeetingCapture> capture, int epoch,
                                                           std::exception_ptr error) {
    // A cancelled start still gets its capture stopped, within the stop limit, before the function
    // returns nothing. Setting captureStopped_ first keeps a later stop from repeating this.
    if (isCancellation(error) || (co_await currentToken()).stop_requested()) {
        captureStopped_ = true;
        co_await awaitWithTimeout<void>(dependencies_.timer, dependencies_.timeouts.captureStop, false, nullptr,
                                        nullptr, stopTask(capture));
        cancelled_ = true;
        log().notice("Session %{public}s: epoch %{public}ld start was cancelled", {archive_->id(), std::to_string(epoch)});
        co_return std::nullopt;
    }
    log().error("Session %{public}s: epoch %{public}ld failed to start", {archive_->id(), std::to_string(epoch)});
    std::string message = errorDescription(error);
    // Gives this failure the same text that startCapture uses when planning finds the built-in
    // microphone off, so both routes to it read alike.
    if (message == BuiltInMicrophone::unavailableMessage) message = RecorderMachine::builtInMicrophoneOff;
    co_return startFailedInput(epoch, std::move(message));
}

// Returns an error only when the stop itself failed on a stream that had not ended. A cancellation
// sets cancelled_ and a timeout is journaled, both with a null result. With no capture, or one
// already stopped, only the display hold is dropped.
Task<std::exception_ptr> Recorder::stopCurrentCapture(std::optional<BootClock::time_point> deadline) {
    power_.holdDisplay(false);
    if (!capture_ || captureStopped_) co_return nullptr;
    const auto timer = dependencies_.timer;
    const auto stopLimit = dependencies_.timeouts.captureStop;
    // Taken before the waits, so that the tails noted at the end refer to the moment the stop
    // began and not to when it was over.
    const double stoppedAt = clock_->now();
    captureStopped_ = true;
    // Tells whether the stream had already ended by itself. An error from stopping such a capture
    // is only logged as a notice and not returned.
    const bool streamEnded = monitor_->requestStop(captureEpoch_);
    auto capture = capture_;
    const auto outcome = co_await awaitWithTimeout<void>(timer, capped(stopLimit, deadline, timer->now()), false,
                                                         nullptr, nullptr, stopTask(capture));
    std::exception_ptr result;
    if (outcome.isFinished()) {
        const auto error = outcome.error();
        if (!error) {
        } else if (isCancellation(error) || (co_await currentToken()).stop_requested()) {
            cancelled_ = true;
        } else if (streamEnded) {
            log().notice("Session %{public}s: stopping capture after its stream ended: %{public}s",
                         {archive_->id(), errorDescription(error)});
        } else {
            log().error("Session %{public}s: capture stop failed: %{public}s", {archive_->id(), errorDescription(error)});
            result = error;
        }
    } else if ((co_await currentToken()).stop_requested() && outcome.isCancelled()) {
        cancelled_ = true;
    } else {
        log().error("Session %{public}s: capture did not stop within %{public}s s; abandoned",
                    {archive_->id(), NumberText::seconds(stopLimit)});
        {
            Details journaled{{"epoch"s, std::to_string(captureEpoch_)}, {"error"s, "Capture did not stop within "s + NumberText::seconds(stopLimit) + " s"s}};
            co_await statusKeeper_.recordEvent(MeetingEventKind::captureFailed, std::move(journaled));
        }
    }
    // After a completed stop the consumer gets time to work off the remaining frames. After an
    // unfinished one its stream may not end, so it is cancelled before the wait.
    if (consumer_) {
        const TaskHandle<void> consumer = *std::exchange(consumer_, std::nullopt);
        if (!outcome.isFinished()) consumer.cancel();
        const auto waited = co_await awaitWithTimeout<void>(timer, capped(stopLimit, deadline, timer->now()), false,
                                                            nullptr, nullptr, waitForThread(consumer));
        // A consumer that outlasts the limit is cancelled and given up to one more second, less if
        // the deadline is nearer, before the stop goes on without it.
        if (!waited.isFinished()) {
            consumer.cancel();
            co_await awaitWithTimeout<void>(timer, capped(std::chrono::seconds(1), deadline, timer->now()), false,
                                            nullptr, nullptr, waitForThread(consumer));
        }
    }
    pump_->noteUnavailableTails(capture->unavailableTailTracks(), stoppedAt);
    co_return result;
}

Task<std::exception_ptr> Recorder::stopLastCapture() {
    std::exception_ptr result = co_await stopCurrentCapture(std::nullopt);
    // Only this final stop releases the standby; stopCapture, which runs between epochs, leaves it
    // in place for the next start.
    if (const auto release = dependencies_.releaseCaptureStandby) {
        Task<void> releasing = offload([release](std::stop_token) { release(); });
        co_await std::move(releasing);
    }
    co_return result;
}

Task<void> Recorder::stopCapture(GapReason reason) {
    // Remembered for the next start, which uses it as the boundary reason of its request and in
    // the captureRestarted event.
    lastGapReason_ = reason;
    const auto timer = dependencies_.timer;
    const auto stopLimit = dependencies_.timeouts.captureStop;
    std::optional<BootClock::time_point> deadline;
    // Before sleep, one deadline covers all the waits together. With a 5 s stop limit and a 2 s
    // margin it lies 7 s ahead, so a stop that takes 4 s leaves 3 s for closing the chunks. Other
    // reasons give each wait its full limit.
    if (reason == GapReason::sleep) {
        const auto& sleepDeadline = power_.lastSleepDeadline();
        deadline = sleepDeadline ? *sleepDeadline : timer->now() + stopLimit + dependencies_.tuning.sleepMargin;
    }
    co_await stopCurrentCapture(deadline);
    auto pump = pump_;
    // The job holds its own reference to the pump, so the closing can outlive this call when the
    // limit runs out.
    Task<void> closing = offload([pump, reason](std::stop_token) { pump->closeAll(reason); });
    const auto outcome = co_await awaitWithTimeout<void>(timer, capped(stopLimit, deadline, timer->now()), true,
                                                         nullptr, nullptr, std::move(closing));
    if (outcome.isTimedOut()) log().notice("Session %{public}s: chunks close after the disk catches up", {archive_->id()});
    for (auto& [name, track] : live_) track->pushBoundary();
}

// Finishes the pump, then waits for the writer task, then finishes the writer. Errors are
// collected instead of thrown, so that a failed write does not keep the writer from being
// finished; the list holds at most two.
Task<std::vector<std::exception_ptr>> Recorder::drainWriter() {
    std::vector<std::exception_ptr> errors;
    pump_->finish();
    if (writerTask_) {
        const TaskHandle<void> task = *writerTask_;
        Task<void> draining = offload([task](std::stop_token) { task.get(); });
        try {
            co_await std::move(draining);
        } catch (...) {
            errors.push_back(std::current_exception());
        }
    }
    auto writer = writer_;
    Task<void> closing = offload([writer](std::stop_token) { writer->finish(); });
    try {
        co_await std::move(closing);
    } catch (...) {
        errors.push_back(std::current_exception());
    }
    co_return errors;
}

void Recorder::startConsumer(std::shared_ptr<MeetingCapture> capture, int epoch) {
    auto consumer = std::make_shared<EpochFrameConsumer>(
        EpochFrameConsumer::Request{capture->frames(), pump_, live_, monitor_, epoch, clock_});
    // The lambda's copy of the pointer keeps the consumer alive while its run is going on, even
    // after consumer_ has been emptied.
    consumer_ = startTask(WorkerPool::current(), [consumer](std::stop_token token) { consumer->run(token); });
}

Task<void> Recorder::cancelLiveTracks() {
    for (auto& [name, track] : live_) {
        Task<void> cancelling = offload([track](std::stop_token) { track->cancel(); });
        co_await std::move(cancelling);
    }
}

// Does not return normally: it writes the exit status first and then throws AurenError::incomplete
// with the same text.
Task<void> Recorder::failStart() {
    co_await cancelLiveTracks();
    std::string text = "Audio capture stopped before any audio arrived.";
    try {
        const auto journal = SessionArchive::readEvents(archive_->directory());
        // Searches from the end so that the latest startFailed event counts. If that event has no
        // error detail, the default text stays and older events are not consulted.
        for (auto event = journal.events.rbegin(); event != journal.events.rend(); ++event) {
            if (event->kind != MeetingEventKind::startFailed) continue;
            if (const auto error = event->details.find("error"); error != event->details.end()) text = error->second;
            break;
        }
    } catch (...) {
        // A journal that cannot be read leaves the default text.
    }
    co_await exitStartFailed(text);
    log().error("Session %{public}s: capture ended before any audio", {archive_->id()});
    throw AurenError::incomplete("Audio capture did not start: " + text);
}

// Does not return normally: it ends with CancellationError once the archive is finished and the
// exit status is written. A journal failure is only logged, so that those two steps still happen.
Task<void> Recorder::finishCancelled(std::string status) {
    co_await cancelLiveTracks();
    try {
        auto journal = [](SessionArchive& archive) {
            archive.recordEvent(MeetingEventKind::captureStopped, {{"cancelled"s, "true"s}});
        };
        co_await onArchive(journal);
    } catch (...) {
        log().error("Session %{public}s: cannot journal the cancelled capture: %{private}s",
                    {archive_->id(), errorDescription(std::current_exception())});
    }
    co_await finishArchive(status);
    RecorderExit exit;
    exit.archiveStatus = status;
    // A cancellation can come before the machine has settled on a stop reason; requested stands in
    // for it then.
    exit.reason = machine_.stopReason().value_or(StopReason::requested);
    exit.message = "Cancelled.";
    co_await exitSequence().exitStatus(exit);
    log().notice("Session %{public}s cancelled; archive finished as %{public}s", {archive_->id(), status});
    throw CancellationError();
}

}  // namespace auren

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

namespace auren {

using namespace std::string_literals;
using Details = std::map<std::string, std::string>;

namespace {

// A limit cut to the time left before `deadline`, never below zero.
BootClock::duration capped(BootClock::duration limit, std::optional<BootClock::time_point> deadline,
                           BootClock::time_point now) {
    if (!deadline) return limit;
    const auto left = *deadline - now;
    if (left < BootClock::duration::zero()) return BootClock::duration::zero();
    return std::min(limit, left);
}

Task<void> prepareAll(std::vector<std::shared_ptr<LiveTrack>> tracks, int epoch, double epochStart) {
    std::vector<LaunchedTask<void>> running;
    const auto executor = co_await currentExecutor();
    for (const auto& track : tracks) {
        running.push_back(launch(executor, offload([track, epoch, epochStart](std::stop_token token) {
                                     track->prepareSession(epoch, epochStart, token);
                                 })));
    }
    const auto token = co_await currentToken();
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

Task<void> waitForThread(TaskHandle<void> handle) {
    Task<void> waiting = offload([handle](std::stop_token token) { handle.wait(token); });
    co_await std::move(waiting);
}

}  // namespace

RecorderCaptureEpochs::RecorderCaptureEpochs(Recorder& recorder) : recorder_(recorder) {}

bool RecorderCaptureEpochs::lidIsOpen() const { return !recorder_.dependencies_.power || recorder_.dependencies_.power->isLidOpen(); }

std::optional<EpochPlan> RecorderCaptureEpochs::planNow(bool lidOpen) {
    return EpochPlanning::make(recorder_.options_, recorder_.dependencies_.findInputDevices(), lidOpen);
}

Task<std::optional<RecorderInput>> RecorderCaptureEpochs::startCapture(int epoch) {
    if (recorder_.cancelled_ || (co_await currentToken()).stop_requested()) co_return std::nullopt;
    const InputDevices devices = recorder_.dependencies_.findInputDevices();
    const auto next = EpochPlanning::make(recorder_.options_, devices, lidIsOpen());
    if (!next) {
        Recorder::log().error("Session %{public}s: no microphone for epoch %{public}ld", {recorder_.archive_->id(), std::to_string(epoch)});
        const std::string message = recorder_.options_.microphone == MicrophoneSelection::builtIn || devices.systemDefault
                                        ? RecorderMachine::builtInMicrophoneOff
                                        : EpochPlan::noMicrophoneConnected;
        co_return startFailedInput(epoch, message);
    }
    const double epochStart = recorder_.clock_->now();
    if (!recorder_.live_.empty()) {
        std::vector<std::shared_ptr<LiveTrack>> tracks;
        for (const auto& [name, track] : recorder_.live_) tracks.push_back(track);
        co_await awaitWithTimeout<void>(recorder_.dependencies_.timer, recorder_.dependencies_.tuning.restartLimit, {}, prepareAll(std::move(tracks), epoch, epochStart));
    }
    const CaptureRequest request = restartRequest(*next);
    recorder_.capture_ = recorder_.dependencies_.makeCapture();
    recorder_.captureEpoch_ = epoch;
    recorder_.captureStopped_ = false;
    recorder_.lastCaptureDrops_ = 0;
    recorder_.monitor_->begin(epoch);
    auto capture = recorder_.capture_;
    const auto outcome = co_await startWithinLimit(capture, request);
    if (outcome.isFinished() && !outcome.error()) {
        co_return co_await captureRestarted(capture, epoch, request.timelineOffset, *next);
    }
    if (outcome.isFinished()) co_return co_await restartFailed(capture, epoch, outcome.error());
    if ((co_await currentToken()).stop_requested()) {
        recorder_.cancelled_ = true;
        co_return std::nullopt;
    }
    Recorder::log().error("Session %{public}s: epoch %{public}ld did not start within %{public}s s; abandoned",
                {recorder_.archive_->id(), std::to_string(epoch), NumberText::seconds(recorder_.dependencies_.tuning.restartLimit)});
    co_return startFailedInput(epoch, notStartedMessage());
}

CaptureRequest RecorderCaptureEpochs::restartRequest(const EpochPlan& next) const {
    std::optional<double> after;
    if (const auto received = recorder_.monitor_->lastFrameEnd()) after = *received;
    if (const double written = recorder_.writer_->lastFrameEnd(); written > 0) after = std::max(after.value_or(written), written);
    CaptureRequest request;
    request.offsetHostTime = recorder_.dependencies_.hostTime ? recorder_.dependencies_.hostTime() : 0;
    request.timelineOffset = std::max(after ? *after + 0.01 : 0.0, recorder_.clock_->now());
    request.source = next.source;
    request.applicationBundleID = recorder_.options_.applicationBundleID;
    request.microphone = recorder_.options_.microphone;
    request.screen = recorder_.options_.screen;
    if (recorder_.options_.screen) request.sessionDirectory = recorder_.archive_->directory();
    const bool systemWasUnavailable =
        recorder_.systemAudioUnavailable() ||
        recorder_.statusKeeper_.shownWarnings().contains(RecorderWarningPolicy::systemAudioUnavailable);
    request.initialSystemUnavailable = next.source != AudioSource::microphone && systemWasUnavailable;
    request.boundaryReason = recorder_.lastGapReason_.value_or(GapReason::captureRestarted);
    return request;
}

Task<TimedOutcome<void>> RecorderCaptureEpochs::startWithinLimit(std::shared_ptr<MeetingCapture> capture, CaptureRequest request) {
    const auto starting = launch(recorder_.executor_, startCaptureTask(capture, std::move(request)));
    auto outcome = co_await awaitWithTimeout<void>(recorder_.dependencies_.timer, recorder_.dependencies_.tuning.restartLimit, {}, joinTask(starting));
    if (!outcome.isFinished()) {
        // Abandoned: cleaned up in the background once its start returns.
        starting.cancel();
        recorder_.captureStopped_ = true;
        launch(recorder_.executor_, stopWhenStarted(capture, starting));
    }
    co_return outcome;
}

std::string RecorderCaptureEpochs::notStartedMessage() const {
    return "Audio capture did not start within " + NumberText::seconds(recorder_.dependencies_.tuning.restartLimit) + " s.";
}

RecorderInput RecorderCaptureEpochs::startFailedInput(int epoch, std::string message) const {
    return RecorderInput(RecorderInput::CaptureEnded{epoch, CaptureEnd::startFailed(std::move(message)), recorder_.clock_->now()});
}

Task<std::optional<RecorderInput>> RecorderCaptureEpochs::captureRestarted(std::shared_ptr<MeetingCapture> capture, int epoch,
                                                              double timelineOffset, EpochPlan next) {
    const double at = recorder_.clock_->now();
    {
        Details journaled{{"hostTimeOrigin"s, NumberText::describe(capture->hostTimeOrigin())}, {"epoch"s, std::to_string(epoch)}, {"timelineOffset"s, NumberText::describe(timelineOffset)}};
        co_await recorder_.statusKeeper_.recordEvent(MeetingEventKind::captureStarted, std::move(journaled));
    }
    {
        Details journaled{{"epoch"s, std::to_string(epoch)}, {"at"s, NumberText::describe(recorder_.clock_->now())}, {"reason"s, recorder_.lastGapReason_ ? recorder_.lastGapReason_->rawValue : std::string("captureRestarted"s)}, {"timelineOffset"s, NumberText::describe(timelineOffset)}};
        co_await recorder_.statusKeeper_.recordEvent(MeetingEventKind::captureRestarted, std::move(journaled));
    }
    startConsumer(capture, epoch);
    recorder_.power_.holdDisplay(true);
    if (next.microphoneName != recorder_.plan_.microphoneName) {
        const auto name = next.microphoneName;
        auto change = [name](RecorderStatus& status) { status.microphoneName = name; };
        co_await recorder_.statusKeeper_.updateStatus(change);
    }
    recorder_.plan_ = std::move(next);
    co_return RecorderInput(RecorderInput::CaptureStarted{epoch, recorder_.plan_.tracks, at, recorder_.plan_.microphoneOffWithLidClosed});
}

Task<std::optional<RecorderInput>> RecorderCaptureEpochs::restartFailed(std::shared_ptr<MeetingCapture> capture, int epoch,
                                                           std::exception_ptr error) {
    if (isCancellation(error) || (co_await currentToken()).stop_requested()) {
        recorder_.captureStopped_ = true;
        co_await awaitWithTimeout<void>(recorder_.dependencies_.timer, recorder_.dependencies_.timeouts.captureStop, {.cancellable = false}, stopTask(capture));
        recorder_.cancelled_ = true;
        Recorder::log().notice("Session %{public}s: epoch %{public}ld start was cancelled", {recorder_.archive_->id(), std::to_string(epoch)});
        co_return std::nullopt;
    }
    Recorder::log().error("Session %{public}s: epoch %{public}ld failed to start", {recorder_.archive_->id(), std::to_string(epoch)});
    std::string message = errorDescription(error);
    if (message == BuiltInMicrophone::unavailableMessage) message = RecorderMachine::builtInMicrophoneOff;
    co_return startFailedInput(epoch, std::move(message));
}

Task<std::exception_ptr> RecorderCaptureEpochs::stopCurrentCapture(std::optional<BootClock::time_point> deadline) {
    recorder_.power_.holdDisplay(false);
    if (!recorder_.capture_ || recorder_.captureStopped_) co_return nullptr;
    const auto timer = recorder_.dependencies_.timer;
    const auto stopLimit = recorder_.dependencies_.timeouts.captureStop;
    const double stoppedAt = recorder_.clock_->now();
    recorder_.captureStopped_ = true;
    const bool streamEnded = recorder_.monitor_->requestStop(recorder_.captureEpoch_);
    auto capture = recorder_.capture_;
    const auto outcome = co_await awaitWithTimeout<void>(timer, capped(stopLimit, deadline, timer->now()), {.cancellable = false}, stopTask(capture));
    std::exception_ptr result;
    if (outcome.isFinished()) {
        const auto error = outcome.error();
        if (!error) {
        } else if (isCancellation(error) || (co_await currentToken()).stop_requested()) {
            recorder_.cancelled_ = true;
        } else if (streamEnded) {
            Recorder::log().notice("Session %{public}s: stopping capture after its stream ended: %{public}s",
                         {recorder_.archive_->id(), errorDescription(error)});
        } else {
            Recorder::log().error("Session %{public}s: capture stop failed: %{public}s", {recorder_.archive_->id(), errorDescription(error)});
            result = error;
        }
    } else if ((co_await currentToken()).stop_requested() && outcome.isCancelled()) {
        recorder_.cancelled_ = true;
    } else {
        Recorder::log().error("Session %{public}s: capture did not stop within %{public}s s; abandoned",
                    {recorder_.archive_->id(), NumberText::seconds(stopLimit)});
        {
            Details journaled{{"epoch"s, std::to_string(recorder_.captureEpoch_)}, {"error"s, "Capture did not stop within "s + NumberText::seconds(stopLimit) + " s"s}};
            co_await recorder_.statusKeeper_.recordEvent(MeetingEventKind::captureFailed, std::move(journaled));
        }
    }
    if (recorder_.consumer_) {
        const TaskHandle<void> consumer = *std::exchange(recorder_.consumer_, std::nullopt);
        if (!outcome.isFinished()) consumer.cancel();
        const auto waited = co_await awaitWithTimeout<void>(timer, capped(stopLimit, deadline, timer->now()), {.cancellable = false}, waitForThread(consumer));
        if (!waited.isFinished()) {
            consumer.cancel();
            co_await awaitWithTimeout<void>(timer, capped(std::chrono::seconds(1), deadline, timer->now()),
                                            {.cancellable = false}, waitForThread(consumer));
        }
    }
    recorder_.pump_->noteUnavailableTails(capture->unavailableTailTracks(), stoppedAt);
    co_return result;
}

Task<std::exception_ptr> RecorderCaptureEpochs::stopLastCapture() {
    std::exception_ptr result = co_await stopCurrentCapture(std::nullopt);
    if (const auto release = recorder_.dependencies_.releaseCaptureStandby) {
        Task<void> releasing = offload([release](std::stop_token) { release(); });
        co_await std::move(releasing);
    }
    co_return result;
}

Task<void> RecorderCaptureEpochs::stopCapture(GapReason reason) {
    recorder_.lastGapReason_ = reason;
    const auto timer = recorder_.dependencies_.timer;
    const auto stopLimit = recorder_.dependencies_.timeouts.captureStop;
    std::optional<BootClock::time_point> deadline;
    if (reason == GapReason::sleep) {
        const auto& sleepDeadline = recorder_.power_.lastSleepDeadline();
        deadline = sleepDeadline ? *sleepDeadline : timer->now() + stopLimit + recorder_.dependencies_.tuning.sleepMargin;
    }
    co_await stopCurrentCapture(deadline);
    auto pump = recorder_.pump_;
    Task<void> closing = offload([pump, reason](std::stop_token) { pump->closeAll(reason); });
    const auto outcome = co_await awaitWithTimeout<void>(timer, capped(stopLimit, deadline, timer->now()), {}, std::move(closing));
    if (outcome.isTimedOut()) Recorder::log().notice("Session %{public}s: chunks close after the disk catches up", {recorder_.archive_->id()});
    for (auto& [name, track] : recorder_.live_) track->pushBoundary();
}

void RecorderCaptureEpochs::startConsumer(std::shared_ptr<MeetingCapture> capture, int epoch) {
    auto consumer = std::make_shared<EpochFrameConsumer>(
        EpochFrameConsumer::Request{capture->frames(), recorder_.pump_, recorder_.live_, recorder_.monitor_, epoch, recorder_.clock_});
    recorder_.consumer_ = startTask(recorder_.dependencies_.services.workers,
                                    [consumer](std::stop_token token) { consumer->run(token); });
}

Task<void> RecorderCaptureEpochs::startCaptureTask(std::shared_ptr<MeetingCapture> capture, CaptureRequest request) {
    co_await capture->start(std::move(request));
}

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

Task<void> RecorderCaptureEpochs::stopTask(std::shared_ptr<MeetingCapture> capture) { co_await capture->stop(); }

Task<void> RecorderCaptureEpochs::joinTask(LaunchedTask<void> task) { co_await task; }

}  // namespace auren

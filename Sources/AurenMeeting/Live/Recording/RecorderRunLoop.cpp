/*
 * Turns what happens around a running recording into inputs for the state machine and applies them
 * one after another. Each pass takes power events, capture events, environment changes, control
 * requests and stop triggers in that order, then a tick when one is due. It then waits on the
 * shared wake until a listener sends it or the next deadline comes. The loop ends when the machine
 * has a stop reason, the task is cancelled or the writer has failed; what follows is left to the
 * recorder's run(). It needs the session clock, so capture must have started.
 */
#include "AurenMeeting/Live/Recording/RecorderRunLoop.hpp"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenCore/Concurrency/TaskHandle.hpp"
#include "AurenMeeting/Live/Control/ControlInbox.hpp"
#include "AurenMeeting/Live/Recorder/LidPolicy.hpp"
#include "AurenMeeting/Live/Recording/Recorder.hpp"
#include "AurenMeeting/Live/Recording/RecorderShared.hpp"
#include "AurenMeeting/Live/Recording/RecorderCaptureEpochs.hpp"

namespace auren {

RecorderRunLoop::RecorderRunLoop(Recorder& recorder, RecorderShared& shared)
    : recorder_(recorder), shared_(shared) {}

Task<void> RecorderRunLoop::run() {
    const auto timer = loopTimer();
    const auto& tuning = shared_.dependencies.tuning;
    ControlInbox inbox(shared_.archive->directory(), shared_.archive->id(), shared_.archive->env());
    // Due at once, so the first pass already ticks unless it stops before that.
    auto nextTick = timer->now();
    const auto stopRequest = shared_.archive->directory() / "stop.request";
    const auto& power = shared_.dependencies.power;
    // The listeners are in place before the power source is attached and before the first poll, so
    // that an event arriving in between still sends the wake. The local variable removes them
    // again, also when the loop throws.
    const auto listening = listenForWakes();
    if (power) power->attach();
    // The starting point that settleLid() compares with; the lid counts as open when the policy
    // has no need to read it.
    lidOpen_ = LidPolicy::readsLidAtStart(shared_.plan.tracks) ? recorder_.captureEpochs().lidIsOpen() : true;
    RecorderInput input = RecorderInput::CaptureStarted{0, shared_.plan.tracks, shared_.clock->now(), shared_.plan.microphoneOffWithLidClosed};
    co_await recorder_.apply(std::move(input));
    for (;;) {
        if (shared_.machine.stopReason()) break;
        if ((co_await currentToken()).stop_requested() || shared_.cancelled) {
            // Recorded in the shared state, where it outlasts the loop.
            shared_.cancelled = true;
            break;
        }
        if (shared_.writerFailed->value()) break;
        // Power events go first, because a system about to sleep is waiting for its answer.
        co_await feedPowerEvents();
        // Inputs the capture side queued.
        for (auto& input : shared_.monitor->takeEvents()) co_await recorder_.apply(std::move(input));
        co_await feedEnvironmentEvents();
        // Control requests.
        for (auto& item : inbox.poll()) {
            if (auto* refused = std::get_if<ControlInbox::Rejected>(&item)) {
                co_await shared_.statusKeeper.rejected(refused->file, refused->reason);
            } else {
                RecorderInput input = RecorderInput::Control{std::get<ControlRequest>(item), shared_.clock->now()};
                co_await recorder_.apply(std::move(input));
            }
        }
        co_await feedStopTriggers(stopRequest);
        // Tick or status.
        if (timer->now() >= nextTick) {
            // Counted from now and not from the tick that was due. With a one-second tick due at
            // 10 s but reached at 15 s, the next is due at 16 s: one late tick instead of a burst
            // of five.
            nextTick = timer->now() + tuning.tick;
            co_await feedTick();
            followSavedAudio(timer->now());
        } else if (shared_.statusKeeper.lastStatusPhase() != shared_.machine.phase()) {
            // Between ticks the status is refreshed only when the phase has changed.
            co_await recorder_.refreshStatus();
        }
        // Checked again before the wait, as an input of this pass may have stopped the machine and
        // the wait would hold up the stop.
        if (shared_.machine.stopReason()) break;
        co_await shared_.wake->waitUntil(timer, nextDeadline(nextTick));
    }
    if (power) power->detach();
    // Clears the tokens only; the last deadline can still be read through lastSleepDeadline().
    shared_.power.forgetPendingSleeps();
}

// Makes each source of events send the shared wake. The returned pointer holds null and matters
// only for its deleter, which shared_ptr runs for a null pointer too. The deleter owns copies of
// all it lets go of.
std::shared_ptr<void> RecorderRunLoop::listenForWakes() {
    const auto wake = shared_.wake;
    const auto send = [wake] { wake->send(); };
    shared_.monitor->setListener(send);
    const auto& stop = shared_.dependencies.stop;
    const auto& power = shared_.dependencies.power;
    if (stop) stop->setStopListener(send);
    if (power) power->setEventListener(send);
    std::shared_ptr<void> watch;
    if (shared_.dependencies.watchFolder) {
        watch = shared_.dependencies.watchFolder(shared_.archive->directory() / std::string(ControlInbox::folderName), *shared_.executor,
                                          send, shared_.archive->env());
    }
    // Let go when the loop ends: nothing is left to wake.
    return std::shared_ptr<void>(nullptr, [monitor = shared_.monitor, stop, power, watch](void*) mutable {
        watch.reset();
        monitor->setListener(nullptr);
        if (stop) stop->setStopListener(nullptr);
        if (power) power->setEventListener(nullptr);
    });
}

// The earlier of the next tick and the end of the duration. With a duration of 60 s, the clock at
// 59.7 s and a tick due in 1 s, the wait is 0.3 s; with the clock already at 61 s it is the
// minimum of 1 ms.
BootClock::time_point RecorderRunLoop::nextDeadline(BootClock::time_point nextTick) const {
    if (durationHandled_ || !shared_.options.duration) return nextTick;
    // The session clock counts seconds; the wait is on the timer's clock,
    // which need not agree to the nanosecond: the wait is at least a
    // millisecond, so that a duration just short of its end never makes the
    // loop spin. It is at most an hour: the deadline only bounds the wait
    // (the duration's stop is decided by the session clock), and a duration
    // far in the future must not overflow the timer's clock.
    const double left = std::clamp(*shared_.options.duration - shared_.clock->now(), 0.001, 3600.0);
    // Rounded up, as rounding down would wake the loop just short of the end.
    const auto untilDuration = std::chrono::ceil<BootClock::duration>(std::chrono::duration<double>(left));
    return std::min(nextTick, loopTimer()->now() + untilDuration);
}

const std::shared_ptr<TaskTimer>& RecorderRunLoop::loopTimer() const {
    return shared_.dependencies.loopTimer ? shared_.dependencies.loopTimer : shared_.dependencies.timer;
}

Task<void> RecorderRunLoop::feedPowerEvents() {
    const auto& power = shared_.dependencies.power;
    if (!power) co_return;
    const double now = shared_.clock->now();
    for (const auto& timed : power->pendingTimedEvents()) {
        // Events are dated back to when they happened: with the clock at 120 s, one that is 3.5 s
        // old gets 116.5 s. A negative age counts as zero, so no event is dated later than the
        // reading above, which serves the whole batch.
        const double at = now - std::max(timed.secondsAgo, 0.0);
        if (timed.event.kind == PowerEvent::Kind::didWake) {
            RecorderInput input = RecorderInput::DidWake{at, power->isLidOpen()};
            co_await recorder_.apply(std::move(input));
        } else {
            const auto deadline =
                shared_.dependencies.timer->now() + shared_.dependencies.timeouts.captureStop + shared_.dependencies.tuning.sleepMargin;
            // Noted before the input is applied, so that the deadline can be read while the
            // machine's response is carried out. The system gets its answer only after that, in
            // allowSleep().
            shared_.power.noteSleepPending(timed.event.token, deadline);
            RecorderInput input = RecorderInput::WillSleep{at};
            co_await recorder_.apply(std::move(input));
            shared_.power.allowSleep();
        }
    }
}

Task<void> RecorderRunLoop::feedEnvironmentEvents() {
    if (!shared_.dependencies.environmentEvents) co_return;
    for (const auto& reason : shared_.dependencies.environmentEvents()) {
        // A retry would only find the microphone still absent. Asked anew for each reason, since
        // the input before it may have changed the phase.
        if (microphoneStillMissing()) continue;
        RecorderInput input = RecorderInput::RetryNow{reason, shared_.clock->now()};
        co_await recorder_.apply(std::move(input));
    }
}

// Three triggers, each of which acts once: its flag is set before the input is applied, so later
// passes skip it. The path is taken by value, as a coroutine's frame must own what it uses after a
// suspension.
Task<void> RecorderRunLoop::feedStopTriggers(std::filesystem::path stopRequest) {
    // The stop source.
    if (!stopSourceHandled_ && shared_.dependencies.stop && shared_.dependencies.stop->shouldStop()) {
        stopSourceHandled_ = true;
        if (shared_.dependencies.stop->stopsOnSignal()) {
            RecorderInput input = RecorderInput::Signal{shared_.clock->now()};
            co_await recorder_.apply(std::move(input));
        } else {
            RecorderInput input = RecorderInput::Control{recorder_.internalStopRequest("app"), shared_.clock->now()};
            co_await recorder_.apply(std::move(input));
        }
    }
    // The stop-request file: its first sighting only; it is never removed.
    std::error_code missing;
    // symlink_status does not follow links, so a link whose target is gone counts as a request
    // too. With the error code passed in, a missing file is no exception.
    if (!legacyStopHandled_ && std::filesystem::exists(std::filesystem::symlink_status(stopRequest, missing))) {
        legacyStopHandled_ = true;
        RecorderInput input = RecorderInput::Control{recorder_.internalStopRequest("cli"), shared_.clock->now()};
        co_await recorder_.apply(std::move(input));
    }
    // The duration.
    if (!durationHandled_ && shared_.options.duration && *shared_.options.duration <= shared_.clock->now()) {
        durationHandled_ = true;
        RecorderInput input = RecorderInput::DurationElapsed{shared_.clock->now()};
        co_await recorder_.apply(std::move(input));
    }
}

Task<void> RecorderRunLoop::feedTick() {
    // Settled first, so that a retry caused by the lid reaches the machine before the tick that
    // reports the same lid reading.
    const bool lid = co_await settleLid();
    const Recorder::FreeBytes freeBytes = recorder_.measureFreeBytes();
    RecorderInput input = RecorderInput::Tick{shared_.clock->now(), lid, freeBytes, shared_.monitor->lastFrameAt()};
    co_await recorder_.apply(std::move(input));
    // The status shows the free bytes the tick just measured.
    const std::optional<Recorder::FreeBytes> measured = freeBytes;
    co_await recorder_.refreshStatus(measured);
}

// Starts a background pass over the saved audio at intervals, never two at once. With an interval
// of 30 s the first call only sets the time, and the pass starts at the first tick 30 s later. If
// that one is still running when the next is due, the next starts at the first tick after it has
// finished.
void RecorderRunLoop::followSavedAudio(BootClock::time_point now) {
    const auto& follow = shared_.dependencies.followSavedAudio;
    if (!follow) return;
    if (!nextFollow_) nextFollow_ = now + shared_.dependencies.tuning.followSavedAudio;
    if (now < *nextFollow_ || (shared_.follower && !shared_.follower->isFinished())) return;
    nextFollow_ = now + shared_.dependencies.tuning.followSavedAudio;
    shared_.follower = startTask(shared_.dependencies.services.workers,
                                 [follow, session = shared_.archive->directory()](std::stop_token stop) {
                                     follow(session, false, std::move(stop));
                                 });
}

Task<bool> RecorderRunLoop::settleLid() {
    const bool lid = recorder_.captureEpochs().lidIsOpen();
    const auto change = LidPolicy::change(lidOpen_, lid);
    if (change != LidPolicy::Change::none) {
        // After opening, the question is whether the microphone is still missing; after closing,
        // whether the recording would now lose it.
        const bool absent = change == LidPolicy::Change::opened ? microphoneStillMissing() : closingLidDropsMicrophone();
        if (const auto reason = LidPolicy::retryReason(change, absent)) {
            RecorderInput input = RecorderInput::RetryNow{*reason, shared_.clock->now()};
            co_await recorder_.apply(std::move(input));
        }
    }
    // Stored whether or not a retry was sent, so each change of the lid is handled once.
    lidOpen_ = lid;
    co_return lid;
}

bool RecorderRunLoop::microphoneStillMissing() {
    // The phase is asked first, so that a new plan is made only when the microphone could come
    // back at all.
    if (!LidPolicy::microphoneMayReturn(shared_.machine.phase(), shared_.machine.microphoneMissing())) return false;
    return LidPolicy::lacksMicrophone(recorder_.captureEpochs().planNow(recorder_.captureEpochs().lidIsOpen()));
}

bool RecorderRunLoop::closingLidDropsMicrophone() {
    if (!LidPolicy::closingMayDropMicrophone(shared_.machine.phase(), shared_.machine.microphoneMissing(), shared_.options.source,
                                             shared_.plan.tracks)) {
        return false;
    }
    // Plans as if the lid were closed, without reading it again.
    return LidPolicy::lacksMicrophone(recorder_.captureEpochs().planNow(false));
}

}  // namespace auren

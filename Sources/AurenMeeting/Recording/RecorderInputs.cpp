/*
 * Runs the recorder's main loop and turns what happens around a recording into inputs for the
 * state machine. A pass feeds power, capture and environment events, control requests and stop
 * triggers in that order, then a tick if one is due, and sleeps until a wake or the next deadline.
 * Inputs go through apply, which asks the machine for effects and carries them out one by one; a
 * capture start can add a further input to the queue. The loop ends on the machine's stop reason,
 * a cancellation or a failed writer.
 */
#include <algorithm>
#include <filesystem>
#include <utility>

#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenMeeting/Control/ControlInbox.hpp"
#include "AurenMeeting/Recorder/LidPolicy.hpp"
#include "AurenMeeting/Recording/Recorder.hpp"

namespace auren {

Task<void> Recorder::apply(RecorderInput input) {
    // Follow-up inputs wait in this queue, so a failed start is handled only after the remaining
    // effects of the input that caused it.
    std::deque<RecorderInput> inputs{std::move(input)};
    while (!inputs.empty()) {
        // Checked between inputs, not between effects: the effects of an input already handled are
        // all carried out, while inputs still queued are dropped.
        if ((co_await currentToken()).stop_requested() || cancelled_) {
            cancelled_ = true;
            co_return;
        }
        RecorderInput next = std::move(inputs.front());
        inputs.pop_front();
        const auto effects = RecorderMachine::acknowledgingFirst(machine_.handle(next));
        for (const auto& effect : effects) {
            if (auto more = co_await execute(effect)) inputs.push_back(std::move(*more));
        }
    }
}

namespace {

// The input that follows an effect: only a capture start has one.
using FollowUp = std::optional<RecorderInput>;

// How the recorder carries out each kind of effect: one overload per
// alternative of RecorderEffect and none for effects in general, so that
// `execute` does not compile for a kind of effect nobody carries out.
Task<FollowUp> carryOut(Recorder& recorder, RecorderEffect::StopCapture effect) {
    co_await recorder.stopCapture(effect.reason);
    co_return std::nullopt;
}

Task<FollowUp> carryOut(Recorder& recorder, RecorderEffect::StartCapture effect) {
    FollowUp started = co_await recorder.startCapture(effect.epoch);
    co_return started;
}

Task<FollowUp> carryOut(Recorder& recorder, RecorderEffect::RecordEvent effect) {
    co_await recorder.statusKeeper().recordEvent(std::move(effect.kind), std::move(effect.details));
    co_return std::nullopt;
}

Task<FollowUp> carryOut(Recorder& recorder, RecorderEffect::Acknowledge effect) {
    ControlAck ack = std::move(effect.ack);
    // Stamped when the acknowledgement is carried out. The phase and markers passed along are
    // those the machine holds after handling the request.
    ack.handledAt = recorder.now();
    co_await recorder.statusKeeper().acknowledge(std::move(ack), recorder.machine().phase(),
                                                 recorder.machine().markers());
    co_return std::nullopt;
}

Task<FollowUp> carryOut(Recorder& recorder, RecorderEffect::Warn effect) {
    co_await recorder.statusKeeper().warn(std::move(effect.warning));
    co_return std::nullopt;
}

Task<FollowUp> carryOut(Recorder& recorder, RecorderEffect::ClearWarning effect) {
    co_await recorder.statusKeeper().clearWarning(std::move(effect.code));
    co_return std::nullopt;
}

Task<FollowUp> carryOut(Recorder& recorder, RecorderEffect::HoldPowerAssertion effect) {
    recorder.power().holdPower(effect.hold);
    co_return std::nullopt;
}

Task<FollowUp> carryOut(Recorder& recorder, RecorderEffect::Finish effect) {
    // Only logs: the loop ends because runLoop sees the machine's stop reason, not through this
    // effect.
    Recorder::log().notice("Session %{public}s is stopping (%{public}s)",
                           {recorder.archive()->id(), effect.reason.rawValue});
    co_return std::nullopt;
}

Task<FollowUp> carryOut(Recorder& recorder, RecorderEffect::AllowSleep) {
    recorder.power().allowSleep();
    co_return std::nullopt;
}

}  // namespace

// The effect and the parameter of each overload are taken by value, so the coroutines own their
// data while suspended.
Task<std::optional<RecorderInput>> Recorder::execute(RecorderEffect effect) {
    // Picks the overload of the effect's own kind; the task is awaited by name.
    Task<FollowUp> carrying =
        std::visit([this](auto& kind) { return carryOut(*this, std::move(kind)); }, effect.value);
    FollowUp followUp = co_await std::move(carrying);
    co_return followUp;
}

bool Recorder::microphoneStillMissing() {
    // The phase is checked first, so that input devices are looked up only when a microphone could
    // return at all.
    if (!LidPolicy::microphoneMayReturn(machine_.phase(), machine_.microphoneMissing())) return false;
    return LidPolicy::lacksMicrophone(planNow(lidIsOpen()));
}

bool Recorder::closingLidDropsMicrophone() {
    if (!LidPolicy::closingMayDropMicrophone(machine_.phase(), machine_.microphoneMissing(), options_.source,
                                             plan_.tracks)) {
        return false;
    }
    // Plans as if the lid were closed, whatever it reads at the moment.
    return LidPolicy::lacksMicrophone(planNow(false));
}

Task<void> Recorder::runLoop() {
    const auto timer = loopTimer();
    const auto& tuning = dependencies_.tuning;
    ControlInbox inbox(archive_->directory(), archive_->id());
    // Due at once, so the first pass already feeds a tick.
    auto nextTick = timer->now();
    const auto stopRequest = archive_->directory() / "stop.request";
    const auto& power = dependencies_.power;
    // Must stay in scope for the whole loop: its destruction removes the listeners. They are set
    // before the power source is attached, so that an event arriving right then can already wake
    // the loop.
    const auto listening = listenForWakes();
    if (power) power->attach();
    lidOpen_ = LidPolicy::readsLidAtStart(plan_.tracks) ? lidIsOpen() : true;
    // The start of epoch 0 is fed in here; those of later epochs come from startCapture.
    RecorderInput input = RecorderInput::CaptureStarted{0, plan_.tracks, clock_->now(), plan_.microphoneOffWithLidClosed};
    co_await apply(std::move(input));
    for (;;) {
        if (machine_.stopReason()) break;
        if ((co_await currentToken()).stop_requested() || cancelled_) {
            cancelled_ = true;
            break;
        }
        if (writerFailed_->value()) break;
        co_await feedPowerEvents();
        // Inputs the capture side queued.
        for (auto& input : monitor_->takeEvents()) co_await apply(std::move(input));
        co_await feedEnvironmentEvents();
        // Control requests.
        for (auto& item : inbox.poll()) {
            if (auto* refused = std::get_if<ControlInbox::Rejected>(&item)) {
                co_await statusKeeper_.rejected(refused->file, refused->reason);
            } else {
                RecorderInput input = RecorderInput::Control{std::get<ControlRequest>(item), clock_->now()};
                co_await apply(std::move(input));
            }
        }
        co_await feedStopTriggers(stopRequest);
        // Tick or status.
        if (timer->now() >= nextTick) {
            nextTick = timer->now() + tuning.tick;
            // A phase change between two ticks is shown at once this way instead of waiting for
            // the next one.
            co_await feedTick();
        } else if (statusKeeper_.lastStatusPhase() != machine_.phase()) {
            co_await refreshStatus();
        }
        // Looked at again before the wait, so that a stop decided during this pass does not sit
        // until the next wake or deadline.
        if (machine_.stopReason()) break;
        co_await wake_->waitUntil(timer, nextDeadline(nextTick));
    }
    if (power) power->detach();
    power_.forgetPendingSleeps();
}

std::shared_ptr<void> Recorder::listenForWakes() {
    const auto wake = wake_;
    // Holds the wake object itself and not the recorder, so the callback's target stays alive as
    // long as a listener does.
    const auto send = [wake] { wake->send(); };
    monitor_->setListener(send);
    const auto& stop = dependencies_.stop;
    const auto& power = dependencies_.power;
    if (stop) stop->setStopListener(send);
    if (power) power->setEventListener(send);
    std::shared_ptr<void> watch;
    if (dependencies_.watchFolder) {
        watch = dependencies_.watchFolder(archive_->directory() / std::string(ControlInbox::folderName), *executor_,
                                          send);
    }
    // Let go when the loop ends: nothing is left to wake.
    return std::shared_ptr<void>(nullptr, [monitor = monitor_, stop, power, watch](void*) mutable {
        // A shared_ptr runs its deleter even when it holds null, which makes the returned pointer
        // a scope guard. The folder watch goes first, then the listeners.
        watch.reset();
        monitor->setListener(nullptr);
        if (stop) stop->setStopListener(nullptr);
        if (power) power->setEventListener(nullptr);
    });
}

BootClock::time_point Recorder::nextDeadline(BootClock::time_point nextTick) const {
    if (durationHandled_ || !options_.duration) return nextTick;
    // The session clock counts seconds; the wait is on the timer's clock,
    // which need not agree to the nanosecond: the wait is at least a
    // millisecond, so that a duration just short of its end never makes the
    // loop spin. It is at most an hour: the deadline only bounds the wait
    // (the duration's stop is decided by the session clock), and a duration
    // far in the future must not overflow the timer's clock.
    const double left = std::clamp(*options_.duration - clock_->now(), 0.001, 3600.0);
    // Rounded up so that the wait does not fall short of the time left. With a duration of 60 s
    // and the clock at 59.5 s the loop waits 0.5 s, unless the tick is due sooner.
    const auto untilDuration = std::chrono::ceil<BootClock::duration>(std::chrono::duration<double>(left));
    return std::min(nextTick, loopTimer()->now() + untilDuration);
}

const std::shared_ptr<TaskTimer>& Recorder::loopTimer() const {
    return dependencies_.loopTimer ? dependencies_.loopTimer : dependencies_.timer;
}

Task<void> Recorder::feedPowerEvents() {
    const auto& power = dependencies_.power;
    if (!power) co_return;
    const double now = clock_->now();
    for (const auto& timed : power->pendingTimedEvents()) {
        // Places the event at the time it happened: 2 s old at clock 30 gives 28. A negative age
        // counts as zero, so no event lies in the future.
        const double at = now - std::max(timed.secondsAgo, 0.0);
        if (timed.event.kind == PowerEvent::Kind::didWake) {
            RecorderInput input = RecorderInput::DidWake{at, power->isLidOpen()};
            co_await apply(std::move(input));
        } else {
            // Handed over before the input is applied, because a capture stop for sleep bounds its
            // waits by the deadline the power side keeps.
            const auto deadline =
                dependencies_.timer->now() + dependencies_.timeouts.captureStop + dependencies_.tuning.sleepMargin;
            power_.noteSleepPending(timed.event.token, deadline);
            RecorderInput input = RecorderInput::WillSleep{at};
            co_await apply(std::move(input));
            // Called here as well, so that sleep is allowed even when the input led to no
            // AllowSleep effect.
            power_.allowSleep();
        }
    }
}

Task<void> Recorder::feedEnvironmentEvents() {
    if (!dependencies_.environmentEvents) co_return;
    for (const auto& reason : dependencies_.environmentEvents()) {
        // Asked again for each reason, since applying the one before may have changed the phase or
        // brought the microphone back.
        if (microphoneStillMissing()) continue;
        RecorderInput input = RecorderInput::RetryNow{reason, clock_->now()};
        co_await apply(std::move(input));
    }
}

Task<void> Recorder::feedStopTriggers(std::filesystem::path stopRequest) {
    // The stop source.
    if (!stopSourceHandled_ && dependencies_.stop && dependencies_.stop->shouldStop()) {
        // Set before the await, here and for the other two triggers, because each condition can
        // stay true and must yield a single input.
        stopSourceHandled_ = true;
        if (dependencies_.stop->stopsOnSignal()) {
            RecorderInput input = RecorderInput::Signal{clock_->now()};
            co_await apply(std::move(input));
        } else {
            RecorderInput input = RecorderInput::Control{internalStopRequest("app"), clock_->now()};
            co_await apply(std::move(input));
        }
    }
    // The stop-request file: its first sighting only; it is never removed.
    std::error_code missing;
    // symlink_status examines the name itself, so a link with a missing target counts too, and the
    // error code form reports an absent file without throwing.
    if (!legacyStopHandled_ && std::filesystem::exists(std::filesystem::symlink_status(stopRequest, missing))) {
        legacyStopHandled_ = true;
        RecorderInput input = RecorderInput::Control{internalStopRequest("cli"), clock_->now()};
        co_await apply(std::move(input));
    }
    // The duration.
    if (!durationHandled_ && options_.duration && *options_.duration <= clock_->now()) {
        durationHandled_ = true;
        RecorderInput input = RecorderInput::DurationElapsed{clock_->now()};
        co_await apply(std::move(input));
    }
}

Task<void> Recorder::feedTick() {
    // The lid is settled first, so that a retry it causes is applied before the tick, and the tick
    // carries the same reading.
    const bool lid = co_await settleLid();
    const FreeBytes freeBytes = measureFreeBytes();
    RecorderInput input = RecorderInput::Tick{clock_->now(), lid, freeBytes, monitor_->lastFrameAt()};
    co_await apply(std::move(input));
    // The status shows the free bytes the tick just measured.
    const std::optional<FreeBytes> measured = freeBytes;
    co_await refreshStatus(measured);
}

Task<bool> Recorder::settleLid() {
    const bool lid = lidIsOpen();
    const auto change = LidPolicy::change(lidOpen_, lid);
    if (change != LidPolicy::Change::none) {
        // After opening, the question is whether the microphone is still missing; after closing,
        // whether the closed lid takes it away.
        const bool absent = change == LidPolicy::Change::opened ? microphoneStillMissing() : closingLidDropsMicrophone();
        if (const auto reason = LidPolicy::retryReason(change, absent)) {
            RecorderInput input = RecorderInput::RetryNow{*reason, clock_->now()};
            co_await apply(std::move(input));
        }
    }
    lidOpen_ = lid;
    co_return lid;
}

}  // namespace auren
